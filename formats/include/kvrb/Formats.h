//===- kvrb/Formats.h - the graph formats, by name, extension and first bytes -*- C++ -*-===//
//
// Every format the kvrb command and the Python module read and write: .kvrb
// (the validating reader, and the export plugin) and the foreign formats of
// formats/. A new format is a folder of its own and one entry in
// Formats.cpp.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_FORMATS_H
#define KVRB_FORMATS_H

#include "kvrb/Compression.h"
#include "kvrb/Format.h"

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvrb {

/// Every format, in the order messages list them.
const std::vector<const Format *> &formats();

/// The format of that name; null for none.
const Format *formatNamed(std::string_view name);

/// The format whose extension `path` ends with, in any case, past a
/// compression's (".graphml.gz" is GraphML); null for none.
const Format *formatOfPath(std::string_view path);

/// The format that recognises `head`, a document's first bytes; null for none.
const Format *formatOfHead(std::string_view head);

/// The names joined for a message: "kvrb or graphml", "a, b or c".
std::string formatNames(const char *before = "");

/// Reads from `in`, a document whose format is not known beforehand: its
/// first HEAD_SIZE bytes decide, then the format reads it all. A compressed
/// input (kvrb/Compression.h, by its first bytes) is decompressed first and
/// its inflated head decides. Returns null (and reads only the head) when no
/// format recognises them; throws what the format's reader throws, or the
/// compressed data's fault.
std::unique_ptr<kvr::Graph> readRecognised(std::istream &in, const kvr::ReadOptions &options,
                                           const Format *&found);

/// Reads from `in` in `format`, decompressing it first if its first bytes
/// show a compression; throws as readRecognised.
std::unique_ptr<kvr::Graph> readAs(std::istream &in, const kvr::ReadOptions &options, const Format &format);

/// Writes `g` in `format` to `out`, compressed by `compression` (as
/// compressionOfPath gives it for the output's name); throws WriteError,
/// with `out` bad when the output failed.
void writeAs(std::ostream &out, const Format &format, Compression compression, kvr::Graph &g,
             const WriteSettings &settings);

/// A document of several files (Format::companions) as a path names it.
struct DocumentFiles {
  /// The main file: a folder's Companions::inFolder, else the path.
  std::string main;
  /// Each companion's file, by role; "" for one that is not there.
  std::vector<std::string> companions;
  bool any() const;
};

/// `path`'s files in `format` (which has companions): a companion's file
/// is the one `given` names for its role (role, path), else the one the
/// format's convention finds beside the main file, else none.
DocumentFiles documentFiles(const Format &format, const std::string &path,
                            const std::vector<std::pair<std::string, std::string>> &given);

/// The format of several files whose main file the folder `path` holds;
/// null for none, or when `path` is no folder.
const Format *formatOfFolder(const std::string &path);

/// Reads the document of `files`, each opened here and inflated where its
/// first bytes say it is compressed: one that does not open is a
/// kvr::InputError "cannot open PATH: reason"; a fault in a companion is the
/// format's CompanionError (a damaged compressed companion too), in the main
/// file its other errors.
std::unique_ptr<kvr::Graph> readDocument(const Format &format, const DocumentFiles &files,
                                         const kvr::ReadOptions &options);

/// Writes `g` in `format` (which has companions) to `main` and a stream a
/// companion, each compressed as `compressions` says (the main file's
/// first, as compressionOfPath gives it for each name); throws WriteError.
void writeDocument(const Format &format, std::ostream &main, const std::vector<std::ostream *> &companions,
                   const std::vector<Compression> &compressions, kvr::Graph &g, const WriteSettings &settings);

} // namespace kvrb

#endif // KVRB_FORMATS_H
