//===- PajekNames.cpp - what Pajek's words are in the host graph ----------===//
#include "PajekNames.h"

#include "kvrb/LineReader.h"
#include "kvrb/ViewProperties.h"

#include <cstdio>

namespace kvrb {
namespace pajek {
namespace {

// The colours of Pajek's palette whose channels are exact; the others
// (Apricot, Bittersweet, ...) are kept as the parameter's text.
const struct {
  const char *name;
  kvr::Color color;
} COLORS[] = {
    {"Black", kvr::Color(0, 0, 0)},       {"White", kvr::Color(255, 255, 255)}, {"Red", kvr::Color(255, 0, 0)},
    {"Green", kvr::Color(0, 255, 0)},     {"Blue", kvr::Color(0, 0, 255)},      {"Yellow", kvr::Color(255, 255, 0)},
    {"Cyan", kvr::Color(0, 255, 255)},    {"Magenta", kvr::Color(255, 0, 255)}, {"Gray", kvr::Color(128, 128, 128)},
};

const char *const SHAPES[] = {"ellipse", "box", "diamond", "triangle", "cross", "empty", "man", "woman"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

} // namespace

bool isShape(std::string_view word) {
  for (const char *s : SHAPES)
    if (equalsLower(word, s))
      return true;
  return false;
}

bool colorOf(std::string_view word, kvr::Color &c) {
  for (const auto &known : COLORS)
    if (equalsLower(word, lower(known.name))) {
      c = known.color;
      return true;
    }
  return view::parseHexColor(word, c);
}

std::string colorName(const kvr::Color &c) {
  for (const auto &known : COLORS)
    if (known.color == c)
      return known.name;
  char buf[16];
  if (c.a == 255)
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  else
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}

} // namespace pajek
} // namespace kvrb
