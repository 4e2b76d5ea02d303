//===- StandIn.h - reading a whole text and its places, until the shared piece lands -*- C++ -*-===//
#ifndef KVRB_JSON_STANDIN_H
#define KVRB_JSON_STANDIN_H

#include "Error.h"
#include "ReadOptions.h"

#include <istream>
#include <string>
#include <string_view>

namespace kvrb {
namespace json {

/// The whole of `in`, the budget growing with its bytes; a UTF-8 byte
/// order mark is dropped.
inline std::string readWhole(std::istream &in, kvr::ReadBudget &budget) {
  std::string bytes;
  char buf[1 << 16];
  try {
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      bytes.append(buf, static_cast<std::size_t>(in.gcount()));
      budget.read(bytes.size());
    }
  } catch (const std::exception &) {
    throw kvr::InputError("the input could not be read");
  }
  if (in.bad())
    throw kvr::InputError("the input could not be read");
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    bytes.erase(0, 3);
  return bytes;
}

inline kvr::Where textPlace(std::string_view text, std::size_t offset) {
  if (offset > text.size())
    offset = text.size();
  std::int64_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80 && c != '\r') {
      ++column;
    }
  }
  return kvr::Where::atLine(line, column);
}

} // namespace json
} // namespace kvrb

#endif // KVRB_JSON_STANDIN_H
