//===- Progress.cpp - progress lines on a terminal ------------------------===//
#include "Progress.h"

#include "Printable.h"

#include <cstdio>
#include <unistd.h>

namespace kvrbtool {
namespace {

/// Graphs smaller than this are done before a line would be read.
constexpr std::uint64_t LONG_WORK = 65536;

} // namespace

Progress::Progress(bool quiet) : enabled_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { clear(); }

void Progress::show(const std::string &line) {
  if (!enabled_)
    return;
  // Carriage return and erase-line overwrite the previous line in place.
  std::fprintf(stderr, "\r\033[K%s", printable(line).c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::count(const std::string &what, std::uint64_t elements) {
  show(what + ": " + std::to_string(elements) + " nodes and edges");
}

void Progress::phase(const std::string &what, std::uint64_t elements) {
  if (elements >= LONG_WORK)
    show(what + " (" + std::to_string(elements) + " nodes and edges)");
}

void Progress::clear() {
  if (shown_)
    std::fprintf(stderr, "\r\033[K");
  shown_ = false;
}

} // namespace kvrbtool
