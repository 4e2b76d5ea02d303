//===- Format.cpp - Pajek in the format registry --------------------------===//
#include "kvrb/Pajek.h"

#include "kvrb/LineReader.h"

namespace kvrb {
namespace {

const char *const EXTENSIONS[] = {".net", ".paj", nullptr};

/// The first line that is not blank nor a comment starts a network or a
/// project: *Network or *Vertices.
bool recognises(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF")
    head.remove_prefix(3);
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
      line.remove_prefix(1);
    if (!line.empty() && line.front() != '%')
      return startsLower(line, "*network") || startsLower(line, "*vertices");
    if (end == std::string_view::npos)
      break;
    head.remove_prefix(end + 1);
  }
  return false;
}

std::unique_ptr<kvr::Graph> read(std::istream &in, const kvr::ReadOptions &options) { return readPajek(in, options); }

void write(std::ostream &out, kvr::Graph &g, const WriteSettings &) { writePajek(out, g); }

} // namespace

const Format PAJEK_FORMAT = {"pajek", "Pajek", EXTENSIONS, recognises, read, write, false};

} // namespace kvrb
