//===- kvrb/ViewProperties.h - the host's view properties, as drawings give them -*- C++ -*-===//
//
// A host shows a graph through its view properties. Readers of drawings
// (yEd's and Gephi's GraphML, DOT's attributes, and the formats to come:
// GEXF's viz) make them from what the drawing says; these are the names and
// the value forms they share.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_VIEWPROPERTIES_H
#define KVRB_VIEWPROPERTIES_H

#include "Handles.h"
#include "PropertyInterface.h"
#include "Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace view {

/// StringProperty: each element's label.
constexpr const char *LABEL = "viewLabel";
/// LayoutProperty: a node's centre, an edge's bends.
constexpr const char *LAYOUT = "viewLayout";
/// SizeProperty: a node's width, height and depth.
constexpr const char *SIZE = "viewSize";
/// ColorProperty.
constexpr const char *COLOR = "viewColor";
/// ColorProperty: a node's outline (Pajek's bc).
constexpr const char *BORDER_COLOR = "viewBorderColor";
/// StringProperty: a node's shape as the drawing names it (Pajek's
/// ellipse, box, ...).
constexpr const char *SHAPE_NAME = "viewShapeName";
/// DoubleProperty: the width of a node's border or of an edge's line.
constexpr const char *BORDER_WIDTH = "viewBorderWidth";

/// Root string attribute: the view properties a reader made from what the
/// source said (one name a line), so that writers leave them out and give
/// the source's own columns or data instead.
constexpr const char *DERIVED = "graphml.derived";

/// "#RRGGBB" or "#RRGGBBAA" (any case), opaque without the alpha; false,
/// leaving `c` alone, for any other text.
bool parseHexColor(std::string_view text, kvr::Color &c);

/// A colour channel given as a number from 0 to 255: rounded, and clamped
/// (NaN as 0).
std::uint8_t channel(double v);

/// Gephi's drawing as numeric node properties (int, long or double): x, y
/// and z, size, and r, g, b from 0 to 255; any may be null.
struct GephiDrawing {
  const kvr::PropertyInterface *x = nullptr, *y = nullptr, *z = nullptr, *size = nullptr;
  const kvr::PropertyInterface *r = nullptr, *g = nullptr, *b = nullptr;
};

/// Gives each of `nodes` its LAYOUT (x, y), SIZE (size) and COLOR (r, g, b)
/// from `d`, where the properties for each are there; `make(name, type)`
/// gives the view property to set, or null to leave that one alone.
void deriveGephiView(const GephiDrawing &d, const std::vector<kvr::node> &nodes,
                     const std::function<kvr::PropertyInterface *(const char *name, const std::string &type)> &make);

} // namespace view
} // namespace kvrb

#endif // KVRB_VIEWPROPERTIES_H
