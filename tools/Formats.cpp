//===- Formats.cpp - reading and writing graphs by format -----------------===//
#include "Formats.h"

#include "Errors.h"
#include "FdStream.h"
#include "OutputFile.h"
#include "StandardStreams.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iostream>

namespace kvrbtool {
namespace {

std::string displayName(const std::string &path) { return path == "-" ? "standard input" : path; }

bool isDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

/// Reading fails for what the input holds, so the message names it.
std::unique_ptr<kvr::Graph> readFrom(std::istream &in, const std::string &path, const Format *format,
                                     const char *option, Progress &progress, const std::string &bitmapDir,
                                     const ReadExtras &extras) {
  const std::string name = displayName(path);
  kvr::ReadOptions options;
  options.bitmapDir = bitmapDir;
  options.formatOptions = extras.options;
  options.progress = [&progress, &name](std::uint64_t n) { progress.count("reading " + name, n); };
  std::unique_ptr<kvr::Graph> g;
  try {
    if (format != nullptr)
      return kvrb::readAs(in, options, *format);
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

/// A format's main file and its companions, each opened; a fault is named
/// by the file it is in.
std::unique_ptr<kvr::Graph> readTables(const std::string &path, const Format &format,
                                       const std::vector<std::string> &paths, Progress &progress,
                                       const ReadExtras &extras) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    failWithErrno("cannot open " + path, errno);
  std::vector<std::unique_ptr<std::ifstream>> files;
  std::vector<std::istream *> streams;
  for (const std::string &p : paths) {
    streams.push_back(nullptr);
    if (p.empty())
      continue;
    files.push_back(std::make_unique<std::ifstream>(p, std::ios::binary));
    if (!*files.back())
      failWithErrno("cannot open " + p, errno);
    streams.back() = files.back().get();
  }
  kvr::ReadOptions options;
  options.formatOptions = extras.options;
  options.progress = [&progress, &path](std::uint64_t n) { progress.count("reading " + path, n); };
  try {
    return format.companions->read(in, streams.data(), options);
  } catch (const kvrb::CompanionError &e) {
    throw Failure(paths[e.companion()] + ": " + e.what());
  } catch (const kvr::DataError &e) {
    throw Failure(path + ": " + e.what());
  }
}

} // namespace

const Format *chooseFormat(const std::string &path, const std::string &named, const char *option) {
  if (!named.empty()) {
    if (const Format *f = kvrb::formatNamed(named))
      return f;
    throw UsageError(std::string(option) + " must be " + kvrb::formatNames() + ", not '" + named + "'");
  }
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
  if (format.companions != nullptr && path != "-" && isDirectory(path))
    return path + (path.back() == '/' ? "" : "/") + format.companions->inFolder;
  return path;
}

std::unique_ptr<kvr::Graph> loadGraph(const std::string &path, const Format *format, const char *option,
                                      Progress &progress, const std::string &bitmapDir, const ReadExtras &extras) {
  std::unique_ptr<kvr::Graph> g;
  if (format == nullptr && path != "-" && isDirectory(path))
    for (const Format *f : kvrb::formats())
      if (f->companions != nullptr && isFile(mainFile(path, *f)))
        format = f;
  if (format != nullptr && format->companions != nullptr && path != "-") {
    // The companions named, else those beside the main file.
    const std::string main = mainFile(path, *format);
    std::vector<std::string> paths;
    bool any = false;
    for (const char *const *role = format->companions->roles; *role != nullptr; ++role) {
      std::string p;
      for (const auto &[r, given] : extras.companions)
        if (r == *role)
          p = given;
      if (p.empty() && isFile(format->companions->beside(main, *role)))
        p = format->companions->beside(main, *role);
      any = any || !p.empty();
      paths.push_back(p);
    }
    if (any) {
      g = readTables(main, *format, paths, progress, extras);
      progress.clear();
      return g;
    }
    if (main != path)
      return loadGraph(main, format, option, progress, bitmapDir, extras);
  } else if (!extras.companions.empty()) {
    throw UsageError("--" + extras.companions.front().first + " is for formats of several files (csv)");
  }
  if (path == "-") {
    FdInBuf buf(standardInput()); // fails for a closed one
    std::istream in(&buf);
    try {
      g = readFrom(in, path, format, option, progress, bitmapDir, extras);
    } catch (const Failure &) {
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
  std::uint64_t elements = std::uint64_t(root->nodeCount()) + root->edgeCount();
  progress.phase("writing " + name, elements);
  try {
    kvrb::WriteSettings settings;
    settings.bitmapDir = bitmapDir;
    if (format.companions != nullptr && !companions.empty()) {
      std::vector<std::ostream *> streams;
      for (OutputFile *c : companions)
        streams.push_back(&c->stream());
      format.companions->write(out.stream(), streams.data(), g, settings);
    } else {
      kvrb::writeAs(out.stream(), format, kvrb::compressionOfPath(name), g, settings);
    }
  } catch (const kvrb::WriteError &e) {
    out.checkWritten();
    for (OutputFile *c : companions)
      c->checkWritten();
    throw Failure("cannot write " + name + " as " + format.title + ": " + e.what());
  }
  out.commit();
  for (OutputFile *c : companions)
    c->commit();
  progress.clear();
}

} // namespace kvrbtool
