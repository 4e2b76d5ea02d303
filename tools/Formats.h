//===- Formats.h - reading and writing graphs by format ---------*- C++ -*-===//
//
// The command's side of the format registry (kvrb/Formats.h): a format
// named by --from or --to, else by the file's extension, else, for an input,
// by its first bytes. "-" stands for standard input or output.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_FORMATS_H
#define KVRB_TOOLS_FORMATS_H

#include "OutputFile.h"
#include "Progress.h"

#include "Graph.h"
#include "kvrb/Formats.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvrbtool {

using kvrb::Format;

/// The format named `named` (from --from or --to) when not empty, else the
/// one of `path`'s extension; null when neither says. Throws UsageError for
/// a name no format has, naming `option`.
const Format *chooseFormat(const std::string &path, const std::string &named, const char *option);

/// The format of an output: as chooseFormat, and throws UsageError when
/// neither the name nor the extension says.
const Format &chooseOutputFormat(const std::string &path, const std::string &named, const char *option);

/// What a read takes besides the input: a format's own options (--option
/// KEY=VALUE), and the files of companions named on the command line
/// (--nodes), by role.
struct ReadExtras {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::pair<std::string, std::string>> companions;
};

/// Reads the graph at `path` in `format`, or, when null, in the format its
/// first bytes show; a .kvrb file's view path texts get `bitmapDir` for the
/// marker. A format of several files (kvrb/Format.h's Companions) reads the
/// companions `extras` names, else those its convention finds beside
/// `path`; `path` may be a folder holding them. Throws Failure naming the
/// input (the companion at fault), UsageError naming `option` when no
/// format recognises it.
std::unique_ptr<kvr::Graph> loadGraph(const std::string &path, const Format *format, const char *option,
                                      Progress &progress, const std::string &bitmapDir,
                                      const ReadExtras &extras = {});

/// The main file of `path` for `format`: its file in the folder `path`
/// names, else `path`.
std::string mainFile(const std::string &path, const Format &format);

/// Writes the hierarchy of `g` to `out` and commits it; a .kvrb file gets
/// the marker for `bitmapDir` in its view path texts. A format of several
/// files writes its companions to `companions` (one a role), committed
/// after `out`. Throws Failure naming the output.
void saveGraph(kvr::Graph &g, OutputFile &out, const Format &format, Progress &progress,
               const std::string &bitmapDir, const std::vector<OutputFile *> &companions = {});

} // namespace kvrbtool

#endif // KVRB_TOOLS_FORMATS_H
