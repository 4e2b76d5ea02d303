//===- DotColors.h - Graphviz's colour values -------------------*- C++ -*-===//
#ifndef KVRB_DOT_COLORS_H
#define KVRB_DOT_COLORS_H

#include "Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvrb {
namespace dot {

struct NamedColor {
  const char *name;
  std::uint8_t r, g, b;
};
/// The X11 names, sorted by name.
extern const NamedColor X11_COLORS[];
extern const std::size_t X11_COLOR_COUNT;

/// A colour as Graphviz reads `color` and `fillcolor`: an X11 name in any
/// case (or /x11/ or /svg/ and a name), "#rrggbb" or "#rrggbbaa", or "H,S,V"
/// / "H S V" with each part from 0 to 1; of a colour list "a:b" or
/// "a;0.3:b" the first. False, leaving `c` alone, for anything else (a
/// Brewer scheme's numbered colours among them).
bool parseColor(std::string_view text, kvr::Color &c);

/// "#rrggbb", or "#rrggbbaa" for a colour that is not opaque.
std::string colorText(const kvr::Color &c);

} // namespace dot
} // namespace kvrb

#endif // KVRB_DOT_COLORS_H
