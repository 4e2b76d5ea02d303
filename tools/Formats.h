//===- Formats.h - reading and writing graphs by format ---------*- C++ -*-===//
//
// A .kvrb file is written by the plugin and read by the validating reader;
// GraphML is read and written by the GraphML library. "-" stands for
// standard input or output.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_FORMATS_H
#define KVRB_TOOLS_FORMATS_H

#include "OutputFile.h"
#include "Progress.h"

#include "Graph.h"

#include <memory>
#include <string>

namespace kvrbtool {

enum class Format { Kvrb, GraphML };

/// The format named `named` (from --from or --to: "kvrb" or "graphml")
/// when not empty, else the one of `path`'s extension. Throws UsageError
/// when neither says, naming `option`.
Format chooseFormat(const std::string &path, const std::string &named, const char *option);

/// Reads the graph at `path`; a .kvrb file's view path texts get
/// `bitmapDir` for the marker. Throws Failure naming the input.
std::unique_ptr<kvr::Graph> loadGraph(const std::string &path, Format format, Progress &progress,
                                      const std::string &bitmapDir);

/// Writes the hierarchy of `g` to `out` and commits it; a .kvrb file gets
/// the marker for `bitmapDir` in its view path texts. Throws Failure naming
/// the output.
void saveGraph(kvr::Graph &g, OutputFile &out, Format format, Progress &progress, const std::string &bitmapDir);

} // namespace kvrbtool

#endif // KVRB_TOOLS_FORMATS_H
