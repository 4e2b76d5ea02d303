//===- Formats.cpp - the formats of the registry, for Python --------------===//
#include "Formats.h"

#include "Build.h"
#include "Hierarchy.h"
#include "SystemPath.h"

#include "Errors.h"
#include "KvrbReader.h"
#include "OutputFile.h"
#include "kvrb/Formats.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>

namespace py = pybind11;

namespace kvrbpy {
namespace {

/// Reads bytes that hold still, borrowed.
class MemoryBuf : public std::streambuf {
public:
  MemoryBuf(const void *data, std::size_t size) {
    char *p = const_cast<char *>(static_cast<const char *>(data));
    setg(p, p, p + size);
  }
};

std::shared_ptr<Hierarchy> readFormat(py::handle name, const std::string &formatName) {
  const kvrb::Format &format = formatNamed(formatName);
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

void writeFormat(Hierarchy &h, py::handle name, const std::string &formatName,
                 const std::optional<std::string> &bitmapDir) {
  const kvrb::Format &format = formatNamed(formatName);
  const std::string path = systemPath(name);
  kvrb::WriteSettings settings;
  settings.bitmapDir = bitmapDirOf(bitmapDir);
  py::gil_scoped_release unlocked;
  kvrbtool::OutputFile out(path);
  try {
    kvrb::writeAs(out.stream(), format, kvrb::compressionOfPath(path), h.root(), settings);
  } catch (const kvrb::WriteError &e) {
    out.checkWritten();
    throw py::value_error("cannot write " + out.name() + " as " + format.title + ": " + e.what());
  }
  out.commit();
}

} // namespace

const kvrb::Format &formatNamed(const std::string &name) {
  if (const kvrb::Format *f = kvrb::formatNamed(name))
    return *f;
  throw py::value_error("format must be " + kvrb::formatNames() + ", not '" + name + "'");
}

void checkKvrbOrCompressed(const void *data) {
  if (kvrb::compressionOfHead(std::string_view(static_cast<const char *>(data), kvrb::SIGNATURE_SIZE)) ==
      kvrb::Compression::None)
    kvrb::checkSignature(data);
}

std::unique_ptr<kvr::Graph> readLoaded(const void *data, std::size_t size, const kvr::ReadOptions &options,
                                       const kvrb::Format *format) {
  const std::string_view head(static_cast<const char *>(data), std::min(size, kvrb::HEAD_SIZE));
  const kvrb::Compression compression = kvrb::compressionOfHead(head);
  const kvrb::Format *kvrbFormat = kvrb::formatNamed("kvrb");
  // .kvrb is read where it lies; what no other format claims is .kvrb's to
  // refuse, as it always was.
  if (compression == kvrb::Compression::None &&
      (format == kvrbFormat ||
       (format == nullptr && (kvrb::startsLikeKvrb(head) || kvrb::formatOfHead(head) == nullptr))))
    return kvrb::readKvrb(data, size, options);
  MemoryBuf buffer(data, size);
  std::istream in(&buffer);
  if (format != nullptr)
    return kvrb::readAs(in, options, *format);
  const kvrb::Format *found = nullptr;
  std::unique_ptr<kvr::Graph> g = kvrb::readRecognised(in, options, found);
  if (g == nullptr)
    throw kvr::FormatError(kvr::Where(), std::string("the ") + kvrb::compressionName(compression) +
                                             " data holds no document of " + kvrb::formatNames());
  return g;
}

void addFormats(py::module_ &m) {
  m.def(
      "format_of",
      [](py::handle path) -> std::optional<std::string> {
        const kvrb::Format *f = kvrb::formatOfPath(systemPath(path));
        return f ? std::optional<std::string>(f->name) : std::nullopt;
      },
      py::arg("path"), "The name of the format `path`'s extension says, past a compression's; None for none.");
  m.def(
      "compression_of",
      [](py::handle path) -> std::optional<std::string> {
        const kvrb::Compression c = kvrb::compressionOfPath(systemPath(path));
        return c == kvrb::Compression::None ? std::nullopt : std::optional<std::string>(kvrb::compressionName(c));
      },
      py::arg("path"), "The compression `path`'s last extension says (gzip, bzip2, xz, zstd); None for none.");
  m.def("read_format", &readFormat, py::arg("path"), py::arg("format"),
        "Reads the file at `path` in the named format of the registry, decompressing it if its first bytes say so.");
  m.def("write_format", &writeFormat, py::arg("hierarchy"), py::arg("path"), py::arg("format"),
        py::arg("bitmap_dir") = py::none(),
        "Writes the hierarchy in the named format, compressed as the path's last extension says; the file appears "
        "only when complete. For .kvrb the plugin must be loaded.");
}

} // namespace kvrbpy
