//===- ReaderView.cpp - view properties from yEd and Gephi drawings -------===//
//
// A drawing's visible part becomes the host's view properties, so a host
// shows the diagram as drawn: yEd's graphics (kept as XML as well, which
// stays what is written back) and Gephi's x, y, size, r, g, b keys. The
// properties made are listed in the root's "graphml.derived", so the writer
// leaves them out. docs/graphml.md gives the mapping.
//
//===----------------------------------------------------------------------===//
#include "ReaderState.h"

#include "Names.h"
#include "kvrb/ViewProperties.h"

#include <algorithm>

namespace kvrb {
namespace gml {

namespace {

constexpr std::string_view YED_NS = "http://www.yworks.com/xml/graphml";

bool number(const XmlElement &e, const char *name, double &v) {
  const std::string_view *s = e.find(name);
  return s != nullptr && parseDouble(*s, v);
}

float toFloat(double v) { return static_cast<float>(v); }

} // namespace

// ==== yEd graphics ==========================================================

/// An element of the data content being read, at the collector's depth.
void Reader::viewStart(const XmlElement &e) {
  ViewState &v = *viewing_;
  if (e.ns != YED_NS)
    return;
  unsigned depth = collect_.depth;
  if (e.local == "Geometry" && !v.geometry) {
    v.geometry = number(e, "x", v.x) && number(e, "y", v.y) && number(e, "width", v.w) &&
                 number(e, "height", v.h);
  } else if (e.local == "Fill" && !v.fill) {
    if (const std::string_view *c = e.find("color"))
      v.fill = view::parseHexColor(*c, v.color);
  } else if (e.local == "LineStyle" && !v.line && !v.fill) {
    // An edge's colour; a node's line is its border, which its fill outweighs.
    if (const std::string_view *c = e.find("color"))
      v.line = view::parseHexColor(*c, v.color);
  } else if ((e.local == "NodeLabel" || e.local == "EdgeLabel") && !v.label && !v.inLabel) {
    v.inLabel = true;
    v.labelDepth = depth;
  } else if (e.local == "Path" && !v.inPath && v.bends.empty()) {
    v.inPath = true;
    v.pathDepth = depth;
  } else if (e.local == "Point" && v.inPath) {
    double x = 0, y = 0;
    if (number(e, "x", x) && number(e, "y", y))
      v.bends.emplace_back(toFloat(x), toFloat(y), 0.f);
  }
}

void Reader::viewEnd() {
  ViewState &v = *viewing_;
  if (v.inLabel && collect_.depth < v.labelDepth) {
    v.inLabel = false;
    v.label = true;
  }
  if (v.inPath && collect_.depth < v.pathDepth)
    v.inPath = false;
}

void Reader::viewText(std::string_view text) {
  if (viewing_->inLabel)
    viewing_->text.append(text);
}

/// The view property `name` of host type `type`; null when a key of the
/// document has the name already.
PropertyInterface *Reader::derived(const char *name, const std::string &type) {
  if (std::find(derivedNames_.begin(), derivedNames_.end(), name) != derivedNames_.end())
    return root_->getLocalProperty(name);
  if (takenNames_.count(name) != 0 || root_->getLocalProperty(name) != nullptr)
    return nullptr;
  derivedNames_.emplace_back(name);
  return root_->addLocalProperty(name, type);
}

/// yEd places a node by its top left corner; the host by its centre.
void Reader::settleNodeView(node n) {
  const ViewState &v = view_;
  if (v.geometry) {
    if (auto *p = static_cast<kvr::LayoutProperty *>(derived(view::LAYOUT, kvr::LayoutProperty::propertyTypename)))
      p->setNodeValue(n, kvr::Coord(toFloat(v.x + v.w / 2), toFloat(v.y + v.h / 2), 0));
    if (auto *p = static_cast<kvr::SizeProperty *>(derived(view::SIZE, kvr::SizeProperty::propertyTypename)))
      p->setNodeValue(n, kvr::Size(toFloat(v.w), toFloat(v.h), 1));
  }
  if (v.fill || v.line)
    if (auto *p = static_cast<kvr::ColorProperty *>(derived(view::COLOR, kvr::ColorProperty::propertyTypename)))
      p->setNodeValue(n, v.color);
  if (v.label)
    if (auto *p = static_cast<kvr::StringProperty *>(derived(view::LABEL, kvr::StringProperty::propertyTypename)))
      p->setNodeValue(n, std::string(trimmed(v.text)));
}

void Reader::settleEdgeView(edge e, const ViewState &v) {
  if (!v.bends.empty())
    if (auto *p = static_cast<kvr::LayoutProperty *>(derived(view::LAYOUT, kvr::LayoutProperty::propertyTypename)))
      p->setEdgeValue(e, v.bends);
  if (v.fill || v.line)
    if (auto *p = static_cast<kvr::ColorProperty *>(derived(view::COLOR, kvr::ColorProperty::propertyTypename)))
      p->setEdgeValue(e, v.color);
  if (v.label)
    if (auto *p = static_cast<kvr::StringProperty *>(derived(view::LABEL, kvr::StringProperty::propertyTypename)))
      p->setEdgeValue(e, std::string(trimmed(v.text)));
}

// ==== Gephi's keys ==========================================================

/// Gephi writes the drawing as node keys named x, y (z), size, r, g and b.
/// Used where no yEd graphics gave the same view property.
void Reader::deriveFromGephi() {
  auto key = [this](const char *name) -> const PropertyInterface * {
    for (const Key &k : keys_)
      if ((k.domains & NODE) && k.name == name && k.property != nullptr && !k.hasOwner &&
          !k.hostText &&
          (k.type == kvr::PropertyKind::Double || k.type == kvr::PropertyKind::Int || k.type == kvr::PropertyKind::Long))
        return k.property;
    return nullptr;
  };
  view::GephiDrawing d;
  d.x = key("x");
  d.y = key("y");
  d.z = key("z");
  d.size = key("size");
  d.r = key("r");
  d.g = key("g");
  d.b = key("b");
  view::deriveGephiView(d, nodeOrder_, [this](const char *name, const std::string &type) -> PropertyInterface * {
    if (std::find(derivedNames_.begin(), derivedNames_.end(), name) != derivedNames_.end())
      return nullptr; // yEd's graphics gave it
    return derived(name, type);
  });
}

void Reader::writeDerivedList() {
  if (derivedNames_.empty())
    return;
  std::string list;
  for (const std::string &name : derivedNames_)
    list += (list.empty() ? "" : "\n") + name;
  root_->setAttribute(names::DERIVED_ATTRIBUTE, list);
}

} // namespace gml
} // namespace kvrb
