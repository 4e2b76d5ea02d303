//===- Formats.cpp - reading and writing graphs by format -----------------===//
#include "Formats.h"

#include "Errors.h"
#include "FdStream.h"
#include "OutputFile.h"
#include "StandardStreams.h"

#include <cerrno>
#include <fstream>
#include <iostream>

namespace kvrbtool {
namespace {

// For messages only; the code that opens the input still compares the raw path with "-".
std::string displayName(const std::string &path) { return path == "-" ? "standard input" : path; }

/// Reading fails for what the input holds, so the message names it.
std::unique_ptr<kvr::Graph> readFrom(std::istream &in, const std::string &path, const Format *format,
                                     const char *option, Progress &progress, const std::string &bitmapDir,
                                     const ReadExtras &extras) {
  // The progress callback below holds this string by reference, so it has to outlive the read.
  const std::string name = displayName(path);
  kvr::ReadOptions options;
  options.bitmapDir = bitmapDir;
  options.formatOptions = extras.options;
  options.progress = [&progress, &name](std::uint64_t n) { progress.count("reading " + name, n); };
  std::unique_ptr<kvr::Graph> g;
  try {
    if (format != nullptr)
      return kvrb::readAs(in, options, *format);
    // Recognition sets the local format pointer. One that is still null afterwards means that
    // nothing recognised the input, and the graph is not used.
    g = kvrb::readRecognised(in, options, format);
  } catch (const kvr::DataError &e) {
    throw Failure(name + ": " + e.what());
  }
  if (format == nullptr) {
    if (path == "-")
      throw UsageError(std::string("'-' needs ") + kvrb::formatNames((std::string(option) + " ").c_str()));
    throw UsageError("cannot tell the format of '" + path + "' (" + kvrb::formatNames() + "); name it with " +
                     option);
  }
  return g;
}

/// A format's main file and its companions; a fault is named by the file
/// it is in.
std::unique_ptr<kvr::Graph> readTables(const Format &format, const kvrb::DocumentFiles &files, Progress &progress,
                                       const ReadExtras &extras) {
  kvr::ReadOptions options;
  options.formatOptions = extras.options;
  const std::string &path = files.main;
  // The callback refers to the caller's files.main, which stays alive until the read returns.
  options.progress = [&progress, &path](std::uint64_t n) { progress.count("reading " + path, n); };
  try {
    return kvrb::readDocument(format, files, options);
  } catch (const kvrb::CompanionError &e) {
    // The exception carries an index into files.companions, which turns into the path of the file
    // at fault.
    throw Failure(files.companions[e.companion()] + ": " + e.what());
  } catch (const kvr::InputError &e) {
    // Passed on without the main file's path in front, unlike the data errors below.
    throw Failure(e.what());
  } catch (const kvr::DataError &e) {
    throw Failure(path + ": " + e.what());
  }
}

} // namespace

const Format *chooseFormat(const std::string &path, const std::string &named, const char *option) {
  if (!named.empty()) {
    // A given name decides alone: "csv" with the path graph.txt gives csv without a look at the
    // extension, and an unknown name throws instead of falling back to it.
    if (const Format *f = kvrb::formatNamed(named))
      return f;
    throw UsageError(std::string(option) + " must be " + kvrb::formatNames() + ", not '" + named + "'");
  }
  // Null is a valid answer here: loadGraph goes on to the input's content, while
  // chooseOutputFormat, which has no content to look at, throws.
  return kvrb::formatOfPath(path);
}

const Format &chooseOutputFormat(const std::string &path, const std::string &named, const char *option) {
  if (const Format *f = chooseFormat(path, named, option))
    return *f;
  if (path == "-")
    throw UsageError(std::string("'-' needs ") + kvrb::formatNames((std::string(option) + " ").c_str()));
  throw UsageError("cannot tell the format of '" + path + "' by its extension; name it with " + option);
}

std::string mainFile(const std::string &path, const Format &format) {
  // The empty list means that no companions are named, so the path alone decides.
  if (format.companions != nullptr && path != "-")
    return kvrb::documentFiles(format, path, {}).main;
  return path;
}

std::unique_ptr<kvr::Graph> loadGraph(const std::string &path, const Format *format, const char *option,
                                      Progress &progress, const std::string &bitmapDir, const ReadExtras &extras) {
  std::unique_ptr<kvr::Graph> g;
  // A folder can't be opened as a stream, so its format has to be found before the reads below.
  if (format == nullptr && path != "-")
    format = kvrb::formatOfFolder(path);
  if (format != nullptr && format->companions != nullptr && path != "-") {
    // The companions named, else those beside the main file.
    const kvrb::DocumentFiles files = kvrb::documentFiles(*format, path, extras.companions);
    const std::string &main = files.main;
    if (files.any()) {
      g = readTables(*format, files, progress, extras);
      progress.clear();
      return g;
    }
    // The path led to another main file and there are no companions, so the load starts again on
    // that file. The format goes along, which skips the folder lookup.
    if (main != path)
      return loadGraph(main, format, option, progress, bitmapDir, extras);
  } else if (!extras.companions.empty()) {
    // Named companions are refused rather than ignored. This also covers standard input and a
    // format that is still null: data.txt with a companion but no known format ends here, before
    // its content is read.
    throw UsageError("--" + extras.companions.front().first + " is for formats of several files (csv)");
  }
  if (path == "-") {
    FdInBuf buf(standardInput()); // fails for a closed one
    std::istream in(&buf);
    try {
      g = readFrom(in, path, format, option, progress, bitmapDir, extras);
    } catch (const Failure &) {
      // A failed read can surface as a complaint about the document. The system error is the real
      // cause, so it replaces that message when there is one.
      if (buf.error() != 0)
        failWithErrno("cannot read standard input", buf.error());
      throw;
    }
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      failWithErrno("cannot open " + path, errno);
    g = readFrom(in, path, format, option, progress, bitmapDir, extras);
  }
  progress.clear();
  return g;
}

void saveGraph(kvr::Graph &g, OutputFile &out, const Format &format, Progress &progress,
               const std::string &bitmapDir, const std::vector<OutputFile *> &companions) {
  const std::string &name = out.name();
  kvr::Graph *root = g.getRootGraph();
  // Widened before adding, so the sum is made in 64 bits. The total counts the root's elements
  // even when g is a subgraph.
  std::uint64_t elements = std::uint64_t(root->nodeCount()) + root->edgeCount();
  progress.phase("writing " + name, elements);
  try {
    kvrb::WriteSettings settings;
    settings.bitmapDir = bitmapDir;
    if (format.companions != nullptr && !companions.empty()) {
      std::vector<std::ostream *> streams;
      // Entry 0 belongs to the main file and entry i + 1 to companion i, while streams holds
      // companions only: two companions give two streams and three compressions.
      std::vector<kvrb::Compression> compressions{kvrb::compressionOfPath(name)};
      for (OutputFile *c : companions) {
        streams.push_back(&c->stream());
        compressions.push_back(kvrb::compressionOfPath(c->name()));
      }
      kvrb::writeDocument(format, out.stream(), streams, compressions, g, settings);
    } else {
      kvrb::writeAs(out.stream(), format, kvrb::compressionOfPath(name), g, settings);
    }
  } catch (const kvrb::WriteError &e) {
    // A full disk can be behind the format's error, so each file is first asked for a system
    // error, which throws with its cause. The general message is left for when none has one.
    out.checkWritten();
    for (OutputFile *c : companions)
      c->checkWritten();
    throw Failure("cannot write " + name + " as " + format.title + ": " + e.what());
  }
  // Reached only once the writer has finished all files, so a WriteError puts none of them in
  // place.
  out.commit();
  for (OutputFile *c : companions)
    c->commit();
  progress.clear();
}

} // namespace kvrbtool
