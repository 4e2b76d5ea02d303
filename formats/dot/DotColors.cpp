//===- DotColors.cpp - Graphviz's colour values ---------------------------===//
#include "DotColors.h"

#include "kvrb/ViewProperties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kvrb {
namespace dot {
namespace {

// The key drops spaces and lowers ASCII letters, so "Light Blue" is looked up as "lightblue";
// table names must have that form to be found.
bool named(std::string_view name, kvr::Color &c) {
  std::string key;
  for (char ch : name)
    if (ch != ' ')
      key += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  const NamedColor *end = X11_COLORS + X11_COLOR_COUNT;
  // The binary search needs the table in the byte order that compare() uses; an entry out of order
  // could hide others.
  const NamedColor *it =
      std::lower_bound(X11_COLORS, end, key, [](const NamedColor &n, const std::string &k) { return k.compare(n.name) > 0; });
  // For an unknown name the search stops at the next greater entry or the end, so equality must
  // still be checked.
  if (it == end || key != it->name)
    return false;
  c = kvr::Color(it->r, it->g, it->b);
  return true;
}

/// SVG's names are X11's but for these four.
bool svgOwn(std::string_view name, kvr::Color &c) {
  static const struct {
    const char *name;
    kvr::Color color;
  } own[] = {{"gray", {128, 128, 128}}, {"grey", {128, 128, 128}}, {"green", {0, 128, 0}},
             {"maroon", {128, 0, 0}},   {"purple", {128, 0, 128}}};
  for (const auto &o : own)
    if (name == o.name) {
      c = o.color;
      return true;
    }
  return false;
}

bool hsv(std::string_view s, kvr::Color &c) {
  double part[3];
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // Parts apart by a comma, spaces, or both.
    bool comma = i == 0;
    // At most one comma is skipped between parts and none before the first, so "0.5,,1" fails when
    // the number is parsed.
    while (at < s.size() && (s[at] == ' ' || (s[at] == ',' && !comma))) {
      comma = comma || s[at] == ',';
      ++at;
    }
    const char *b = s.data() + at;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), part[i]);
    // Written as a negated range test so that a NaN, which from_chars can parse, is refused too.
    if (ec != std::errc() || !(part[i] >= 0 && part[i] <= 1))
      return false;
    at += static_cast<std::size_t>(p - b);
  }
  while (at < s.size() && s[at] == ' ')
    ++at;
  if (at != s.size())
    return false;
  const double h = part[0] * 6, sat = part[1], v = part[2];
  // Hue 1 gives h = 6; capped to sector 5 with f = 1, q equals p and the result is the same red as
  // hue 0.
  const int sector = std::min(5, static_cast<int>(h));
  // For "0.5,1,1", h = 3, sector 3 and f = 0, so p = 0 and q = 1: cyan.
  const double f = h - sector, p = v * (1 - sat), q = v * (1 - sat * f), t = v * (1 - sat * (1 - f));
  double r = v, g = t, b = p;
  switch (sector) {
  case 1: r = q, g = v, b = p; break;
  case 2: r = p, g = v, b = t; break;
  case 3: r = p, g = q, b = v; break;
  case 4: r = t, g = p, b = v; break;
  case 5: r = v, g = p, b = q; break;
  default: break;
  }
  c = kvr::Color(view::channel(r * 255), view::channel(g * 255), view::channel(b * 255));
  return true;
}

} // namespace

bool parseColor(std::string_view s, kvr::Color &c) {
  // A colour list: its first colour, without its weight.
  s = s.substr(0, s.find(':'));
  // "red;0.3:blue" is "red;0.3" after the cut at the colon and "red" after this one.
  s = s.substr(0, s.find(';'));
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  if (s.empty())
    return false;
  if (s[0] == '#')
    return view::parseHexColor(s, c);
  if (s[0] == '/') {
    const std::size_t slash = s.find('/', 1);
    if (slash == std::string_view::npos)
      return false;
    const std::string_view scheme = s.substr(1, slash - 1), name = s.substr(slash + 1);
    // Names that SVG does not define differently fall through to the X11 table below.
    if (scheme == "svg" && svgOwn(name, c))
      return true;
    return (scheme.empty() || scheme == "x11" || scheme == "X11" || scheme == "svg") && named(name, c);
  }
  if ((s[0] >= '0' && s[0] <= '9') || s[0] == '.')
    return hsv(s, c);
  return named(s, c);
}

std::string colorText(const kvr::Color &c) {
  static const char hex[] = "0123456789abcdef";
  std::string s = "#";
  for (std::uint8_t v : {c.r, c.g, c.b})
    s += hex[v >> 4], s += hex[v & 15];
  // Alpha 128 appends "80"; an opaque colour keeps the six-digit form.
  if (c.a != 255)
    s += hex[c.a >> 4], s += hex[c.a & 15];
  return s;
}

} // namespace dot
} // namespace kvrb
