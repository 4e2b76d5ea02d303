//===- kvrb/Format.h - what a graph format offers the registry --*- C++ -*-===//
//
// Each format folder describes itself with one Format; the registry
// (kvrb/Formats.h) lists them, and the kvrb command and the Python module
// choose among them by name, by extension and by a file's first bytes.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_FORMAT_H
#define KVRB_FORMAT_H

#include "Error.h"
#include "Graph.h"
#include "ReadOptions.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvrb {

/// How many first bytes of an input a format's recognises() sees at most.
constexpr std::size_t HEAD_SIZE = 4096;

/// What every writer is given besides the graph and its output.
struct WriteSettings {
  /// The bitmap directory, as kvrb::bitmapDirectory gives it, that a .kvrb
  /// file's marker stands for in its view path texts.
  std::string bitmapDir;
};

/// A hierarchy the format cannot carry, or an output that failed; what()
/// says why, without naming the output.
class WriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// A format whose document is several files (CSV: an edge table, with a
/// node table and a subgraph table beside it): the main file is the one a
/// path names; the others, its companions, are found beside it by the
/// format's convention. A reader given the main file alone (standard input)
/// reads it through Format::read.
struct Companions {
  /// The companions' roles, in the order read() and write() take them;
  /// null-terminated.
  const char *const *roles;
  /// The main file's name in a folder given as the path.
  const char *inFolder;
  /// The path of companion `role` beside the main file at `path`.
  std::string (*beside)(std::string_view path, std::string_view role);
  /// Reads the main file from `in` with companion k from companions[k]
  /// (null for one that is not there); throws as Format::read does, a
  /// CompanionError for a fault in a companion.
  std::unique_ptr<kvr::Graph> (*read)(std::istream &in, std::istream *const *companions,
                                      const kvr::ReadOptions &options);
  /// Writes the main file to `out` and companion k to *companions[k]
  /// (every one); throws WriteError.
  void (*write)(std::ostream &out, std::ostream *const *companions, kvr::Graph &g, const WriteSettings &settings);
};

/// A fault in companion `companion()` (its index in Companions::roles), for
/// a message that names its file.
class CompanionError : public kvr::FormatError {
public:
  CompanionError(std::size_t companion, const kvr::Where &where, const std::string &message)
      : kvr::FormatError(where, message), companion_(companion) {}
  std::size_t companion() const { return companion_; }

private:
  std::size_t companion_;
};

struct Format {
  /// The name for --from, --to and Python's format=: "kvrb", "graphml".
  const char *name;
  /// What messages call it: ".kvrb", "GraphML".
  const char *title;
  /// File name endings that mean this format, lower case, with the dot;
  /// null-terminated.
  const char *const *extensions;
  /// Whether `head` (an input's first bytes, at most HEAD_SIZE, fewer for
  /// a shorter input) starts a document of this format.
  bool (*recognises)(std::string_view head);
  /// Reads a whole document; throws kvr::DataError saying what is wrong and
  /// where, without naming the input.
  std::unique_ptr<kvr::Graph> (*read)(std::istream &in, const kvr::ReadOptions &options);
  /// Writes the hierarchy of `g` to `out`; throws WriteError. For the
  /// formats with needsPlugin, the plugin is loaded first.
  void (*write)(std::ostream &out, kvr::Graph &g, const WriteSettings &settings);
  /// Written by the export plugin (kvrb/PluginHost.h), which must be loaded.
  bool needsPlugin;
  /// Formats of several files: their companions; null for one file.
  const Companions *companions = nullptr;
};

/// Whether `path` ends with `extension` (lower case, with the dot) in any
/// case: file names say ".GraphML" and ".GZ" too.
bool hasExtension(std::string_view path, std::string_view extension);

} // namespace kvrb

#endif // KVRB_FORMAT_H
