//===- Formats.cpp - reading and writing graphs by format -----------------===//
#include "Formats.h"

#include "Errors.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "StandardStreams.h"

#include "KvrbReader.h"
#include "kvrb/GraphML.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iostream>

namespace kvrbtool {
namespace {

bool endsWith(const std::string &s, const std::string &suffix) {
  if (s.size() < suffix.size())
    return false;
  return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string displayName(const std::string &path) { return path == "-" ? "standard input" : path; }

std::unique_ptr<kvr::Graph> readFrom(std::istream &in, const std::string &path, Format format,
                                     Progress &progress, const std::string &bitmapDir) {
  std::string name = displayName(path);
  kvr::ReadOptions options;
  options.progress = [&progress, &name](std::uint64_t n) { progress.count("reading " + name, n); };
  try {
    if (format == Format::Kvrb) {
      options.bitmapDir = bitmapDir;
      return kvrb::readKvrb(in, options);
    }
    return kvrb::readGraphML(in, options);
  } catch (const kvr::DataError &e) {
    throw Failure(name + ": " + e.what());
  }
}

} // namespace

Format chooseFormat(const std::string &path, const std::string &named, const char *option) {
  if (named == "kvrb")
    return Format::Kvrb;
  if (named == "graphml")
    return Format::GraphML;
  if (!named.empty())
    throw UsageError(std::string(option) + " must be kvrb or graphml, not '" + named + "'");
  if (endsWith(path, ".kvrb"))
    return Format::Kvrb;
  if (endsWith(path, ".graphml"))
    return Format::GraphML;
  if (path == "-")
    throw UsageError(std::string("'-' needs ") + option + " kvrb or " + option + " graphml");
  throw UsageError("cannot tell the format of '" + path + "' (.kvrb or .graphml); name it with " + option);
}

std::unique_ptr<kvr::Graph> loadGraph(const std::string &path, Format format, Progress &progress,
                                      const std::string &bitmapDir) {
  std::unique_ptr<kvr::Graph> g;
  if (path == "-") {
    standardInput(); // fails for a closed one
    g = readFrom(std::cin, path, format, progress, bitmapDir);
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      failWithErrno("cannot open " + path, errno);
    g = readFrom(in, path, format, progress, bitmapDir);
  }
  progress.clear();
  return g;
}

void saveGraph(kvr::Graph &g, OutputFile &out, Format format, Progress &progress, const std::string &bitmapDir) {
  const std::string &name = out.name();
  kvr::Graph *root = g.getRootGraph();
  std::uint64_t elements = std::uint64_t(root->nodeCount()) + root->edgeCount();
  progress.phase("writing " + name, elements);
  if (format == Format::Kvrb) {
    // The plugin gives up when its stream fails; the cause is the stream's.
    if (!exportWithPlugin(g, out.stream(), bitmapDir)) {
      out.checkWritten();
      throw Failure("the plugin could not write " + name);
    }
  } else {
    try {
      kvrb::writeGraphML(out.stream(), g);
    } catch (const kvr::DataError &e) {
      out.checkWritten();
      throw Failure("cannot write " + name + " as GraphML: " + e.what());
    }
  }
  out.commit();
  progress.clear();
}

} // namespace kvrbtool
