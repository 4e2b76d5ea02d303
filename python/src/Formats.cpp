//===- Formats.cpp - the other formats of the registry, for Python --------===//
#include "Formats.h"

#include "Hierarchy.h"
#include "SystemPath.h"

#include "Errors.h"
#include "OutputFile.h"
#include "kvrb/Formats.h"

#include <pybind11/stl.h>

#include <cassert>
#include <cerrno>
#include <fstream>
#include <optional>

namespace py = pybind11;

namespace kvrbpy {
namespace {

const kvrb::Format &named(const std::string &name) {
  if (const kvrb::Format *f = kvrb::formatNamed(name))
    return *f;
  throw py::value_error("format must be " + kvrb::formatNames() + ", not '" + name + "'");
}

std::shared_ptr<Hierarchy> readFormat(py::handle name, const std::string &formatName) {
  const kvrb::Format &format = named(formatName);
  const std::string path = systemPath(name);
  std::ifstream in(path, std::ios::binary);
  if (!in)
    raiseErrno(errno, path.c_str());
  std::unique_ptr<kvr::Graph> g;
  {
    // A document the reader refuses raises FormatError (Module.cpp).
    py::gil_scoped_release unlocked;
    g = kvrb::readAs(in, kvr::ReadOptions(), format);
  }
  return std::make_shared<Hierarchy>(std::move(g));
}

void writeFormat(Hierarchy &h, py::handle name, const std::string &formatName) {
  const kvrb::Format &format = named(formatName);
  assert(!format.needsPlugin && ".kvrb goes through export()");
  const std::string path = systemPath(name);
  py::gil_scoped_release unlocked;
  kvrbtool::OutputFile out(path);
  try {
    kvrb::writeAs(out.stream(), format, kvrb::compressionOfPath(path), h.root(), {});
  } catch (const kvrb::WriteError &e) {
    out.checkWritten();
    throw py::value_error("cannot write " + out.name() + " as " + format.title + ": " + e.what());
  }
  out.commit();
}

} // namespace

void addFormats(py::module_ &m) {
  m.def(
      "format_of",
      [](py::handle path) -> std::optional<std::string> {
        const kvrb::Format *f = kvrb::formatOfPath(systemPath(path));
        return f ? std::optional<std::string>(f->name) : std::nullopt;
      },
      py::arg("path"), "The name of the format `path`'s extension says; None for none.");
  m.def("read_format", &readFormat, py::arg("path"), py::arg("format"),
        "Reads the file at `path` in the named format of the registry.");
  m.def("write_format", &writeFormat, py::arg("hierarchy"), py::arg("path"), py::arg("format"),
        "Writes the hierarchy in the named format; the file appears only when complete.");
}

} // namespace kvrbpy
