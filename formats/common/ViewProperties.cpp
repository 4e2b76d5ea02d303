//===- ViewProperties.cpp - the host's view properties, as drawings give them ===//
#include "kvrb/ViewProperties.h"

#include <cmath>

namespace kvrb {
namespace view {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

bool parseHexColor(std::string_view s, kvr::Color &c) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
    return false;
  std::uint8_t parts[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    int hi = hexDigit(s[i + 1]), lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
    if (hi < 0 || lo < 0)
      return false;
    parts[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  c = kvr::Color(parts[0], parts[1], parts[2], parts[3]);
  return true;
}

std::uint8_t channel(double v) {
  if (!(v > 0))
    return 0;
  return v >= 255 ? 255 : static_cast<std::uint8_t>(std::lround(v));
}

} // namespace view
} // namespace kvrb
