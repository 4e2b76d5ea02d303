//===- kvrb.cpp - the kvrb command-line host --------------------*- C++ -*-===//
//
// kvrb loads the KVRB Export plugin as the host application does and uses
// it to write .kvrb files; it reads them back with the validating reader.
//
//   kvrb convert IN OUT   between .kvrb and the other formats of the registry
//                         (by --from/--to, else by extension, else by the
//                         input's first bytes; "-" is standard input or output)
//   kvrb info FILE        what a .kvrb or GraphML file holds (--json)
//
// Data goes to standard output, messages to standard error. Exit status:
// 0 success, 1 failure, 2 bad usage.
//
//===----------------------------------------------------------------------===//
#include "Errors.h"
#include "Formats.h"
#include "Info.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "Printable.h"
#include "Progress.h"
#include "Signals.h"
#include "StandardStreams.h"

#include "FdStream.h"
#include "kvrb/ViewPaths.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <iostream>
#include <unistd.h>

namespace kvrbtool {
namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Options {
  std::string pluginDir;
  bool quiet = false;
  std::string in, out, from, to, bitmapDir;
  bool bitmapDirGiven = false; // "" is a directory too: the empty one
  std::string file;
  bool json = false;
  std::string nodes, subgraphs;   // companion tables named
  std::vector<std::string> settings; // KEY=VALUE
};

/// What the read takes besides the input, from the options.
ReadExtras extrasOf(const Options &o) {
  ReadExtras x;
  for (const std::string &s : o.settings) {
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError("--option takes KEY=VALUE, not '" + s + "'");
    x.options.emplace_back(s.substr(0, eq), s.substr(eq + 1));
  }
  if (!o.nodes.empty())
    x.companions.emplace_back("nodes", o.nodes);
  if (!o.subgraphs.empty())
    x.companions.emplace_back("subgraphs", o.subgraphs);
  return x;
}

void runConvert(const Options &o) {
  const Format *from = chooseFormat(o.in, o.from, "--from"); // null: by the first bytes
  const Format &to = chooseOutputFormat(o.out, o.to, "--to");
  const std::string bitmapDir = o.bitmapDirGiven ? kvrb::bitmapDirectory(o.bitmapDir) : kvrb::hostBitmapDir();
  // A missing plugin should stop the work before the input is read.
  if (to.needsPlugin)
    loadPlugin(pluginDirectory(o.pluginDir));
  // Made before the input is read, so that an output that cannot be
  // written fails before the work; a format of several files gets one
  // for each, beside the main one.
  const std::string main = mainFile(o.out, to);
  OutputFile out(main);
  std::vector<std::unique_ptr<OutputFile>> companions;
  std::vector<OutputFile *> companionFiles;
  if (to.companions != nullptr && main != "-")
    for (const char *const *role = to.companions->roles; *role != nullptr; ++role) {
      companions.push_back(std::make_unique<OutputFile>(to.companions->beside(main, *role)));
      companionFiles.push_back(companions.back().get());
    }
  Progress progress(o.quiet);
  std::unique_ptr<kvr::Graph> g = loadGraph(o.in, from, "--from", progress, bitmapDir, extrasOf(o));
  saveGraph(*g, out, to, progress, bitmapDir, companionFiles);
}

void runInfo(const Options &o) {
  const Format *format = chooseFormat(o.file, o.from, "--from");
  Progress progress(o.quiet);
  std::unique_ptr<kvr::Graph> g = loadGraph(o.file, format, "--from", progress, kvrb::hostBitmapDir(), extrasOf(o));
  nlohmann::json summary = summarize(*g);
  FdStream out(standardOutput());
  if (o.json)
    printSummaryJson(out, summary);
  else
    printSummary(out, summary);
  out.flush();
  if (out.error() != 0)
    failWithErrno("cannot write to standard output", out.error());
}

int run(int argc, char **argv) {
  guardStandardDescriptors();
  removeTempOnSignals();
  Options o;
  CLI::App app{"kvrb: converts graphs between GraphML and .kvrb through the KVRB Export plugin, "
               "and shows what a graph file holds.",
               "kvrb"};
  app.footer("Data goes to standard output, messages to standard error.\n"
             "Exit status: 0 success, 1 failure, 2 bad usage.");
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--plugin-dir", o.pluginDir,
                 std::string("directory holding ") + PLUGIN_FILE + " (default: the install's, else the build's)")
      ->envname("KVRB_PLUGIN_DIR");
  app.add_flag("-q,--quiet", o.quiet, "no progress lines on standard error");

  CLI::App *convert = app.add_subcommand("convert", "GraphML to .kvrb, or .kvrb to GraphML");
  convert->add_option("IN", o.in, "input file, - for standard input")->required();
  convert->add_option("OUT", o.out, "output file, - for standard output; written only when whole")->required();
  const std::string names = kvrb::formatNames();
  convert->add_option("--from", o.from, "input format: " + names + " (default: by extension, else by content)");
  convert->add_option("--to", o.to, "output format: " + names + " (default: by extension)");
  CLI::Option *bitmapDir = convert->add_option(
      "--bitmap-dir", o.bitmapDir, "the host's bitmap directory during the conversion (a slash is appended; \"\" is the empty one)");

  CLI::App *info = app.add_subcommand("info", "what a .kvrb or GraphML file holds");
  info->add_option("FILE", o.file, "input file, - for standard input")->required();
  info->add_option("--from", o.from, "input format: " + names + " (default: by extension, else by content)");
  info->add_flag("--json", o.json, "print the summary as JSON");

  for (CLI::App *sub : {convert, info}) {
    sub->add_option("--nodes", o.nodes, "csv: the node table (default: nodes.csv beside edges.csv, or NAME.nodes.csv beside NAME.csv)");
    sub->add_option("--subgraphs", o.subgraphs, "csv: the subgraph table (default: found beside as --nodes is)");
    sub->add_option("--option", o.settings, "a format's own setting KEY=VALUE (csv: delimiter, header, comments, source, target, id, dense_ids); repeatable");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    int code = app.exit(e);
    return code == 0 ? 0 : EXIT_USAGE;
  }
  o.bitmapDirGiven = bitmapDir->count() > 0;
  try {
    if (convert->parsed())
      runConvert(o);
    else
      runInfo(o);
  } catch (const UsageError &e) {
    std::cerr << "kvrb: " << printable(e.what()) << "\nRun with --help for more information.\n";
    return EXIT_USAGE;
  } catch (const std::exception &e) {
    // Messages quote names from files and paths: no control character of
    // theirs reaches the terminal.
    std::cerr << "kvrb: " << printable(e.what()) << "\n";
    return EXIT_FAILED;
  }
  return 0;
}

} // namespace
} // namespace kvrbtool

int main(int argc, char **argv) { return kvrbtool::run(argc, argv); }
