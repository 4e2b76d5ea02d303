//===- PajekNames.h - what Pajek's words are in the host graph -*- C++ -*-===//
#ifndef KVRB_PAJEK_NAMES_H
#define KVRB_PAJEK_NAMES_H

#include "Types.h"

#include <string>
#include <string_view>

namespace kvrb {
namespace pajek {

/// Edge property of the line's value.
constexpr const char *WEIGHT = "weight";
/// BooleanProperty of a network of both arcs and edges: true on the edges
/// of *Edges and *Edgeslist; the graph's direction is "directed".
constexpr const char *UNDIRECTED = "pajek.undirected";
/// Root string attribute: the name of *Network.
constexpr const char *NETWORK_NAME = "name";

/// Whether `word` is one of Pajek's vertex shapes (ellipse, box, ...).
bool isShape(std::string_view word);
/// A colour as Pajek names it (Black, White, Red, Green, Blue, Yellow,
/// Cyan, Magenta, Gray; any case) or "#RRGGBB[AA]"; false for any other.
bool colorOf(std::string_view word, kvr::Color &c);
/// The name colorOf reads back as `c`: Pajek's name where it has one, else
/// "#RRGGBB" or "#RRGGBBAA".
std::string colorName(const kvr::Color &c);

} // namespace pajek
} // namespace kvrb

#endif // KVRB_PAJEK_NAMES_H
