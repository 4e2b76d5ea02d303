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
#include <tuple>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace kvrbpy {
namespace {

/// Reads bytes that hold still, borrowed.
class MemoryBuf : public std::streambuf {
public:
  // Makes the whole input the get area at once, so a stream over it copies nothing first, and
  // reading past the end gives end of file by streambuf's default underflow. setg takes char *,
  // hence the const_cast; with no put area, nothing is written through it.
  MemoryBuf(const void *data, std::size_t size) {
    char *p = const_cast<char *>(static_cast<const char *>(data));
    setg(p, p, p + size);
  }
};

// Names and paths are resolved with the GIL held, which is released just around the reading. A
// format with companions goes to readDocument when files.any() holds; otherwise, as for a one-file
// format, the path is read as a single stream.
std::shared_ptr<Hierarchy> readFormat(py::handle name, const std::string &formatName,
                                      const std::vector<std::pair<std::string, std::string>> &companions,
                                      const std::vector<std::pair<std::string, std::string>> &settings) {
  const kvrb::Format &format = formatNamed(formatName);
  const std::string path = systemPath(name);
  kvr::ReadOptions options;
  options.formatOptions = settings;
  if (format.companions != nullptr) {
    const kvrb::DocumentFiles files = kvrb::documentFiles(format, path, companions);
    if (files.any()) {
      std::unique_ptr<kvr::Graph> g;
      try {
        // Ends while an exception unwinds, before the handler below runs, so the handler and
        // make_shared have the GIL again.
        py::gil_scoped_release unlocked;
        g = kvrb::readDocument(format, files, options);
      } catch (const kvrb::CompanionError &e) {
        // The place, and the companion it is in.
        throw kvr::FormatError(e.where(), e.message() + " (in " + files.companions[e.companion()] + ")");
      }
      return std::make_shared<Hierarchy>(std::move(g));
    }
  } else if (!companions.empty()) {
    throw py::value_error(std::string(format.title) + " is one file: no " + companions.front().first + " table");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in)
    raiseErrno(errno, path.c_str());
  // Declared outside the block so that the graph outlives it: the GIL is taken back at the closing
  // brace, before the Hierarchy is made.
  std::unique_ptr<kvr::Graph> g;
  {
    // A document the reader refuses raises FormatError (Module.cpp).
    py::gil_scoped_release unlocked;
    g = kvrb::readAs(in, options, format);
  }
  return std::make_shared<Hierarchy>(std::move(g));
}

// What comes from Python objects is read first, as the GIL is released for all the rest. The
// commits are reached only once the whole document has been written; an exception on the way skips
// them.
void writeFormat(Hierarchy &h, py::handle name, const std::string &formatName,
                 const std::optional<std::string> &bitmapDir) {
  const kvrb::Format &format = formatNamed(formatName);
  const std::string path = systemPath(name);
  kvrb::WriteSettings settings;
  settings.bitmapDir = bitmapDirOf(bitmapDir);
  py::gil_scoped_release unlocked;
  kvrbtool::OutputFile out(path);
  // A format of several files: each companion beside the main one, put in
  // place after it.
  std::vector<std::unique_ptr<kvrbtool::OutputFile>> companions;
  std::vector<std::ostream *> streams;
  // Entry 0 is the main file's and entry k + 1 that of companion k, whereas streams holds the
  // companions alone: two roles make three compressions and two streams.
  std::vector<kvrb::Compression> compressions{kvrb::compressionOfPath(path)};
  if (format.companions != nullptr)
    for (const char *const *role = format.companions->roles; *role != nullptr; ++role) {
      const std::string beside = format.companions->beside(path, *role);
      // Held by pointer, so that growing the vector leaves each OutputFile where it is and the
      // stream pointers taken from it stay valid.
      companions.push_back(std::make_unique<kvrbtool::OutputFile>(beside));
      streams.push_back(&companions.back()->stream());
      compressions.push_back(kvrb::compressionOfPath(beside));
    }
  try {
    if (format.companions != nullptr)
      kvrb::writeDocument(format, out.stream(), streams, compressions, h.root(), settings);
    else
      kvrb::writeAs(out.stream(), format, kvrb::compressionOfPath(path), h.root(), settings);
  } catch (const kvrb::WriteError &e) {
    // Asked before the ValueError is made, so that whatever checkWritten throws for one of the
    // files reaches the caller in its place.
    out.checkWritten();
    for (const auto &c : companions)
      c->checkWritten();
    // A pybind11 value_error is a plain C++ exception with a text, so it can be thrown without the
    // GIL; Python's exception is made from it after unwinding has taken the GIL back.
    throw py::value_error("cannot write " + out.name() + " as " + format.title + ": " + e.what());
  }
  out.commit();
  for (const auto &c : companions)
    c->commit();
}

} // namespace

const kvrb::Format &formatNamed(const std::string &name) {
  // The kvrb:: is needed: unqualified, the call would find this function itself and recurse.
  if (const kvrb::Format *f = kvrb::formatNamed(name))
    return *f;
  throw py::value_error("format must be " + kvrb::formatNames() + ", not '" + name + "'");
}

void checkKvrbOrCompressed(const void *data) {
  // Looks at SIGNATURE_SIZE bytes without being told a length, so the caller must have that many.
  // Compressed data passes, as what it holds shows only once decompressed.
  if (kvrb::compressionOfHead(std::string_view(static_cast<const char *>(data), kvrb::SIGNATURE_SIZE)) ==
      kvrb::Compression::None)
    kvrb::checkSignature(data);
}

std::unique_ptr<kvr::Graph> readLoaded(const void *data, std::size_t size, const kvr::ReadOptions &options,
                                       const kvrb::Format *format) {
  // Cut to size, so that an input shorter than HEAD_SIZE, even an empty one, is not read past its
  // end.
  const std::string_view head(static_cast<const char *>(data), std::min(size, kvrb::HEAD_SIZE));
  const kvrb::Compression compression = kvrb::compressionOfHead(head);
  const kvrb::Format *kvrbFormat = kvrb::formatNamed("kvrb");
  // .kvrb is read where it lies; what no other format claims is .kvrb's to
  // refuse, as it always was.
  if (compression == kvrb::Compression::None &&
      (format == kvrbFormat ||
       (format == nullptr && (kvrb::startsLikeKvrb(head) || kvrb::formatOfHead(head) == nullptr))))
    return kvrb::readKvrb(data, size, options);
  // Compressed data and formats other than .kvrb come here: gzip data with the format kvrb goes to
  // readAs, the same data with a null format to readRecognised.
  MemoryBuf buffer(data, size);
  std::istream in(&buffer);
  if (format != nullptr)
    return kvrb::readAs(in, options, *format);
  const kvrb::Format *found = nullptr;
  std::unique_ptr<kvr::Graph> g = kvrb::readRecognised(in, options, found);
  // Plain data that no format claims went to readKvrb above, so the message speaks of compressed
  // data and names the compression.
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
  m.def(
      "formats",
      [] {
        std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> out;
        for (const kvrb::Format *f : kvrb::formats()) {
          std::vector<std::string> extensions, roles;
          // The extension and role arrays each end in a null pointer. A format without companions
          // gets an empty list of roles.
          for (const char *const *e = f->extensions; *e != nullptr; ++e)
            extensions.push_back(*e);
          if (f->companions != nullptr)
            for (const char *const *r = f->companions->roles; *r != nullptr; ++r)
              roles.push_back(*r);
          out.emplace_back(f->name, std::move(extensions), std::move(roles));
        }
        return out;
      },
      "Every format of the registry: (name, its extensions, the roles of the files beside its main one), in the "
      "order messages list them.");
  m.def("read_format", &readFormat, py::arg("path"), py::arg("format"),
        py::arg("companions") = std::vector<std::pair<std::string, std::string>>(),
        py::arg("options") = std::vector<std::pair<std::string, std::string>>(),
        "Reads the file at `path` in the named format of the registry, decompressing it if its first bytes say so; "
        "a format of several files (csv) with the companions named as (role, path), else those beside it, and "
        "`options` as (key, value) the format's own.");
  m.def("write_format", &writeFormat, py::arg("hierarchy"), py::arg("path"), py::arg("format"),
        py::arg("bitmap_dir") = py::none(),
        "Writes the hierarchy in the named format, compressed as the path's last extension says; the file appears "
        "only when complete. For .kvrb the plugin must be loaded.");
}

} // namespace kvrbpy
