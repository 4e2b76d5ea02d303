//===- ViewProperties.cpp - the host's view properties, as drawings give them ===//
#include "kvrb/ViewProperties.h"

#include "Properties.h"

#include <cmath>

namespace kvrb {
namespace view {
namespace {

// -1 marks a character that is no hex digit; parseHexColor tests for it before it joins two
// digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

/// A numeric node property's value as a double.
bool numericValue(const kvr::PropertyInterface *p, kvr::node n, double &v) {
  // A null p fails each cast and gives false, like a property of another type; v is then
  // unchanged.
  if (auto *d = dynamic_cast<const kvr::DoubleProperty *>(p))
    v = d->getNodeValue(n);
  else if (auto *i = dynamic_cast<const kvr::IntegerProperty *>(p))
    v = i->getNodeValue(n);
  else if (auto *l = dynamic_cast<const kvr::LongProperty *>(p))
    v = static_cast<double>(l->getNodeValue(n));
  else
    return false;
  return true;
}

float toFloat(double v) { return static_cast<float>(v); }

} // namespace

// A property is made when the columns it needs are given: x and y, size, or r, g and b together.
// The result of `make` is cast unchecked, so it must have the type asked for; a null leaves that
// property out.
void deriveGephiView(const GephiDrawing &d, const std::vector<kvr::node> &nodes,
                     const std::function<kvr::PropertyInterface *(const char *name, const std::string &type)> &make) {
  kvr::LayoutProperty *layout = nullptr;
  kvr::SizeProperty *sizes = nullptr;
  kvr::ColorProperty *colors = nullptr;
  if (d.x != nullptr && d.y != nullptr)
    layout = static_cast<kvr::LayoutProperty *>(make(LAYOUT, kvr::LayoutProperty::propertyTypename));
  if (d.size != nullptr)
    sizes = static_cast<kvr::SizeProperty *>(make(SIZE, kvr::SizeProperty::propertyTypename));
  if (d.r != nullptr && d.g != nullptr && d.b != nullptr)
    colors = static_cast<kvr::ColorProperty *>(make(COLOR, kvr::ColorProperty::propertyTypename));
  if (layout == nullptr && sizes == nullptr && colors == nullptr)
    return;
  for (kvr::node n : nodes) {
    double vx = 0, vy = 0, vz = 0, vs = 0, vr = 0, vg = 0, vb = 0;
    // Without a z column the node lies at z 0; a z column that is not numeric leaves the position
    // unset.
    if (layout != nullptr && numericValue(d.x, n, vx) && numericValue(d.y, n, vy) &&
        (d.z == nullptr || numericValue(d.z, n, vz)))
      layout->setNodeValue(n, kvr::Coord(toFloat(vx), toFloat(vy), toFloat(vz)));
    if (sizes != nullptr && numericValue(d.size, n, vs))
      sizes->setNodeValue(n, kvr::Size(toFloat(vs), toFloat(vs), toFloat(vs)));
    if (colors != nullptr && numericValue(d.r, n, vr) && numericValue(d.g, n, vg) && numericValue(d.b, n, vb))
      colors->setNodeValue(n, kvr::Color(channel(vr), channel(vg), channel(vb)));
  }
}

bool parseHexColor(std::string_view s, kvr::Color &c) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
    return false;
  std::uint8_t parts[4] = {0, 0, 0, 255};
  // "#FF8000" gives 255, 128, 0 and keeps the alpha of 255; "#FF800040" fills the fourth part with
  // 64. c is written after the last digit is read, so a refused text leaves it alone.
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
  // Written as a negation so that NaN gives 0 as well. Values from 255 up are capped before the
  // cast, which would wrap them; between the two, 127.5 rounds to 128.
  if (!(v > 0))
    return 0;
  return v >= 255 ? 255 : static_cast<std::uint8_t>(std::lround(v));
}

} // namespace view
} // namespace kvrb
