//===- Values.cpp - host values as Python objects and back ----------------===//
#include "Values.h"

#include "TypeRegistry.h"

#include "kvrb/Identity.h"
#include "kvrb/Numbering.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace kvrbpy {

// Bytes that are not UTF-8 become lone surrogates instead of an error: 0xFF reads as U+DCFF.
// fromStr encodes with the same error handler, so a string passed out and back keeps its bytes.
py::str toStr(const std::string &s) {
  PyObject *o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
  if (o == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// Always throws, and the converters below rely on that: the code after a call to it takes the
// value as checked. The repr is cut to 60 bytes, so a long list does not flood the message.
void refuse(const std::string &what, const std::string &expected, py::handle got) {
  throw py::value_error(what + ": expected " + expected + ", got " +
                        std::string(py::str(py::type::handle_of(got).attr("__name__"))) + " " +
                        std::string(py::repr(got)).substr(0, 60));
}

// The inverse of toStr. A surrogate outside U+DC80 to U+DCFF stands for no byte, and Python's own
// UnicodeEncodeError passes through.
std::string fromStr(py::handle h, const std::string &what) {
  if (!PyUnicode_Check(h.ptr()))
    refuse(what, "a str", h);
  PyObject *b = PyUnicode_AsEncodedString(h.ptr(), "utf-8", "surrogateescape");
  if (b == nullptr)
    throw py::error_already_set();
  py::bytes bytes = py::reinterpret_steal<py::bytes>(b);
  return std::string(bytes);
}

namespace {

// The type is looked up once, on the first call. release() gives up ownership, so the reference is
// never dropped and no destructor touches Python after the interpreter has shut down.
bool isNumpyBool(py::handle h) {
  static const py::handle type = py::object(py::module_::import("numpy").attr("bool_")).release();
  return py::isinstance(h, type);
}

/// A Python int (or numpy integer, not a bool) as a 64-bit value; refuses
/// what is out of range.
std::int64_t integer(py::handle h, const std::string &what, std::int64_t lo, std::int64_t hi,
                     const char *expected) {
  // Python's bool is a subclass of int and would pass the index check, so it is turned away by
  // name. A float has no __index__, so 2.0 is refused, not truncated.
  if (PyBool_Check(h.ptr()) || isNumpyBool(h) || !PyIndex_Check(h.ptr()))
    refuse(what, expected, h);
  py::int_ i = py::reinterpret_steal<py::int_>(PyNumber_Index(h.ptr()));
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
  // Past 64 bits v is -1, which may well lie within lo and hi, so the range test alone would let
  // it through: 2**63 sets overflow to 1 and would otherwise read as -1.
  if (overflow != 0 || v < lo || v > hi)
    refuse(what, expected, h);
  return v;
}

std::vector<float> floats(py::handle h, std::size_t parts, const std::string &what, const char *expected) {
  if (!py::isinstance<py::sequence>(h) && !py::isinstance<py::array>(h))
    refuse(what, expected, h);
  // ensure() gives an empty handle and clears Python's error when the conversion fails, so the
  // caller sees the message of refuse() instead. The flags ask for contiguous floats, narrowing
  // doubles where needed, so that the copy below can run straight from data().
  py::array_t<float, py::array::c_style | py::array::forcecast> a =
      py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(h);
  // Only the total count matters, not the shape: an array of shape (1, 3) is as good a point as
  // one of shape (3,).
  if (!a || static_cast<std::size_t>(a.size()) != parts)
    refuse(what, expected, h);
  return std::vector<float>(a.data(), a.data() + parts);
}

} // namespace

bool Convert<bool>::fromPython(py::handle h, const std::string &what) {
  // Only real bools pass. The ints 0 and 1, or an empty list, are refused and not read for their
  // truth.
  if (PyBool_Check(h.ptr()) || isNumpyBool(h))
    return PyObject_IsTrue(h.ptr()) == 1;
  refuse(what, "a bool", h);
}

int Convert<int>::fromPython(py::handle h, const std::string &what) {
  return static_cast<int>(integer(h, what, INT_MIN, INT_MAX, "an int within 32 bits"));
}

std::int64_t Convert<std::int64_t>::fromPython(py::handle h, const std::string &what) {
  return integer(h, what, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                 "an int within 64 bits");
}

double Convert<double>::fromPython(py::handle h, const std::string &what) {
  if (PyFloat_Check(h.ptr()))
    return PyFloat_AS_DOUBLE(h.ptr());
  // numpy's float64 is a Python float and has returned above; this takes the other widths, such as
  // float32. An int is refused.
  if (py::isinstance(h, py::module_::import("numpy").attr("floating")))
    return py::cast<double>(h);
  refuse(what, "a float", h);
}

py::object Convert<kvr::Color>::toPython(const kvr::Color &v) { return py::make_tuple(v.r, v.g, v.b, v.a); }

kvr::Color Convert<kvr::Color>::fromPython(py::handle h, const std::string &what) {
  const char *expected = "a colour (r, g, b, a) of four ints 0 to 255";
  if (!py::isinstance<py::sequence>(h) || PyUnicode_Check(h.ptr()))
    refuse(what, expected, h);
  py::sequence s = py::reinterpret_borrow<py::sequence>(h);
  if (s.size() != 4)
    refuse(what, expected, h);
  std::uint8_t c[4];
  // The range is checked before the cast to 8 bits, so 256 is refused and does not wrap round to
  // 0.
  for (std::size_t i = 0; i < 4; ++i)
    c[i] = static_cast<std::uint8_t>(integer(s[i], what, 0, 255, expected));
  return kvr::Color(c[0], c[1], c[2], c[3]);
}

py::object Convert<kvr::Vec3f>::toPython(const kvr::Vec3f &v) {
  // Widening to double is exact, so the float nearest 0.1 shows in Python as 0.10000000149011612,
  // and narrows back to the same float.
  return py::make_tuple(static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}

kvr::Vec3f Convert<kvr::Vec3f>::fromPython(py::handle h, const std::string &what) {
  std::vector<float> f = floats(h, 3, what, "a point (x, y, z) of three floats");
  return kvr::Vec3f(f[0], f[1], f[2]);
}

py::object Convert<std::vector<kvr::Coord>>::toPython(const std::vector<kvr::Coord> &v) {
  py::array_t<float> a({static_cast<py::ssize_t>(v.size()), py::ssize_t(3)});
  // The copy relies on a Coord being three floats with no padding, the same bytes as one row of
  // the array. With no points the array keeps its shape (0, 3) and nothing is copied.
  if (!v.empty())
    std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(kvr::Coord));
  return std::move(a);
}

std::vector<kvr::Coord> Convert<std::vector<kvr::Coord>>::fromPython(py::handle h, const std::string &what) {
  const char *expected = "a sequence of points (x, y, z)";
  if (!py::isinstance<py::sequence>(h) && !py::isinstance<py::array>(h))
    refuse(what, expected, h);
  auto a = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(h);
  if (!a)
    refuse(what, expected, h);
  // An empty list converts to an array of shape (0,), which the test for two dimensions would
  // refuse, so no points at all is settled first.
  if (a.size() == 0)
    return {};
  if (a.ndim() != 2 || a.shape(1) != 3)
    refuse(what, expected, h);
  std::vector<kvr::Coord> v(static_cast<std::size_t>(a.shape(0)));
  // c_style makes the rows contiguous even when the caller passed a slice or a transposed array,
  // so the points can be copied in one block.
  std::memcpy(static_cast<void *>(v.data()), a.data(), v.size() * sizeof(kvr::Coord));
  return v;
}

py::object Convert<std::vector<double>>::toPython(const std::vector<double> &v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  if (!v.empty())
    std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
  return std::move(a);
}

std::vector<double> Convert<std::vector<double>>::fromPython(py::handle h, const std::string &what) {
  if ((!py::isinstance<py::sequence>(h) && !py::isinstance<py::array>(h)) || PyUnicode_Check(h.ptr()))
    refuse(what, "a sequence of floats", h);
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h);
  // An array of rows is refused, not flattened into one long vector.
  if (!a || a.ndim() > 1)
    refuse(what, "a sequence of floats", h);
  return std::vector<double>(a.data(), a.data() + a.size());
}

py::object Convert<std::vector<std::string>>::toPython(const std::vector<std::string> &v) {
  py::list l(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    l[i] = toStr(v[i]);
  return std::move(l);
}

std::vector<std::string> Convert<std::vector<std::string>>::fromPython(py::handle h, const std::string &what) {
  // A str is itself a sequence of str: without this test "abc" would be taken as the three strings
  // a, b and c.
  if (!py::isinstance<py::sequence>(h) || PyUnicode_Check(h.ptr()))
    refuse(what, "a sequence of str", h);
  std::vector<std::string> v;
  for (py::handle item : py::reinterpret_borrow<py::sequence>(h))
    v.push_back(fromStr(item, what));
  return v;
}

py::object Convert<std::set<kvr::edge>>::toPython(const std::set<kvr::edge> &v) {
  py::array_t<std::uint32_t> a(static_cast<py::ssize_t>(v.size()));
  std::uint32_t *out = a.mutable_data();
  for (kvr::edge e : v)
    *out++ = e.id;
  return std::move(a);
}

std::set<kvr::edge> Convert<std::set<kvr::edge>>::fromPython(py::handle h, const std::string &what) {
  if (!py::isinstance<py::iterable>(h) || PyUnicode_Check(h.ptr()))
    refuse(what, "a collection of edge indexes", h);
  std::set<kvr::edge> v;
  // The upper bound keeps INVALID_ID out of the set. An index given twice is held once.
  for (py::handle item : py::reinterpret_borrow<py::iterable>(h))
    v.insert(kvr::edge(static_cast<unsigned int>(integer(item, what, 0, kvr::INVALID_ID - 1, "edge indexes"))));
  return v;
}

py::object Convert<kvr::Graph *>::toPython(const kvr::Graph *g) { return g == nullptr ? py::object(py::none()) : py::object(py::int_(g->getId())); }

kvr::Graph *Convert<kvr::Graph *>::fromPython(py::handle h, kvr::Graph &hierarchy, const std::string &what) {
  if (h.is_none())
    return nullptr;
  std::int64_t id = integer(h, what, 0, UINT_MAX, "a graph id or None");
  // The search starts at the root, so an id is found wherever its graph lies in the hierarchy,
  // whichever of its graphs was passed in.
  kvr::Graph *g = hierarchy.getRootGraph()->getDescendantGraph(static_cast<unsigned int>(id));
  if (g == nullptr)
    throw py::value_error(what + ": no graph has id " + std::to_string(id));
  return g;
}

// ==== Attributes ===========================================================

namespace {

// Each id is wrapped as a kvrb.Node or kvrb.Edge, not given as a bare int, so that setElementList
// can tell the two kinds of list apart on the way back.
template <typename H> py::list elementList(const std::vector<H> &v) {
  py::list l(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    l[i] = py::cast(Element<H>{v[i].id});
  return l;
}

/// The kind of `d`, which a DataSet holds.
kvr::AttributeKind kindOf(const kvr::DataType *d) {
  const kvr::AttributeKind kind = kvr::attributeKind(*d);
  // A DataSet holds only the registry's kinds.
  if (kind == kvr::AttributeKind::Unknown)
    throw std::logic_error("an attribute of type " + d->getTypeName());
  return kind;
}

const char *attributeType(const kvr::DataType *d) { return kvr::attributeKindName(kindOf(d)); }

// Picks a Python type from which setAttribute can find the host type again, which is why unsigned
// int and float come as numpy scalars. A long is the exception: it comes as a plain int like an
// int does, and attributeTypes tells them apart.
py::object attributeToPython(const kvr::DataType *d) {
  using kvr::AttributeKind;
  return kvr::visitAttribute(*d, kindOf(d), [](auto tag, const auto &v) -> py::object {
    constexpr AttributeKind K = decltype(tag)::kind;
    // Only the branch for K is compiled for each kind, so v need only fit its own. A kind added to
    // the registry without a branch here reaches the static_assert at the end and stops the build.
    if constexpr (K == AttributeKind::Bool)
      return py::bool_(v);
    else if constexpr (K == AttributeKind::Int || K == AttributeKind::Long)
      return py::int_(v);
    else if constexpr (K == AttributeKind::UnsignedInt)
      return py::module_::import("numpy").attr("uint32")(v);
    else if constexpr (K == AttributeKind::Double)
      return py::float_(v);
    else if constexpr (K == AttributeKind::Float)
      return py::module_::import("numpy").attr("float32")(v);
    else if constexpr (K == AttributeKind::String)
      return toStr(v);
    else if constexpr (K == AttributeKind::Node)
      return py::cast(NodeRef{v.id});
    else if constexpr (K == AttributeKind::Edge)
      return py::cast(EdgeRef{v.id});
    else if constexpr (K == AttributeKind::NodeVector || K == AttributeKind::EdgeVector)
      return elementList(v);
    else if constexpr (K == AttributeKind::Set) {
      // A Set holds either a dict or a list in the list form. Both recurse, the dict through
      // attributesToPython with nested true, so that its names are turned back into the user's.
      if (!kvrb::identity::isList(v))
        return attributesToPython(v, true);
      py::list l;
      for (const kvr::DataType *item : kvrb::identity::listItems(v))
        l.append(attributeToPython(item));
      return l;
    }
    else
      static_assert(K == AttributeKind::Bool, "every attribute kind has a Python form");
  });
}

// Subclasses match too: "integer" and "floating" are numpy's base classes and cover every width.
bool isNumpy(py::handle h, const char *type) {
  return py::isinstance(h, py::module_::import("numpy").attr(type));
}

/// The handle of a kvrb.Node or kvrb.Edge, checked against the counts: one
/// that the file gives back as itself (kvrb/Numbering.h).
template <typename H> H element(py::handle h, const ElementCounts &counts, const std::string &what) {
  const std::uint32_t index = py::cast<Element<H>>(h).index;
  const bool isNode = std::is_same<H, kvr::node>::value;
  const unsigned int count = isNode ? counts.nodes : counts.edges;
  if (!kvrb::keptByKvrb(index, count))
    throw py::value_error(what + ": " + (isNode ? "node " : "edge ") + std::to_string(index) +
                          " is not in the graph, which has " + std::to_string(count));
  return H(index);
}

/// A list of kvrb.Node or of kvrb.Edge into `ds`; false for any other list.
template <typename H>
bool setElementList(kvr::DataSet &ds, const std::string &key, py::handle h, const ElementCounts &counts,
                    const std::string &what) {
  // An empty list would pass as either kind, so setAttribute calls this for non-empty lists only.
  py::list l = py::reinterpret_borrow<py::list>(h);
  std::vector<H> v;
  for (py::handle item : l) {
    if (!py::isinstance<Element<H>>(item))
      return false;
    v.push_back(element<H>(item, counts, what));
  }
  // ds is written only once every item has passed, so after a false it is untouched and the caller
  // can try the other kind or the general list form.
  ds.set(key, v);
  return true;
}

} // namespace

// Lists the top level only: a dict and a list in the general form both show the one name of the
// Set kind.
py::dict attributeTypes(const kvr::DataSet &ds) {
  py::dict d;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
  while (it->hasNext()) {
    std::pair<std::string, kvr::DataType *> entry = it->next();
    d[toStr(entry.first)] = attributeType(entry.second);
  }
  return d;
}

py::dict attributesToPython(const kvr::DataSet &ds, bool nested) {
  py::dict d;
  std::unique_ptr<kvr::Iterator<std::pair<std::string, kvr::DataType *>>> it(ds.getValues());
  while (it->hasNext()) {
    std::pair<std::string, kvr::DataType *> entry = it->next();
    // userName undoes the hostName that attributesFromPython applies below the top level.
    // Top-level names are stored as given, so they are not translated.
    d[toStr(nested ? std::string(kvrb::identity::userName(entry.first)) : entry.first)] =
        attributeToPython(entry.second);
  }
  return d;
}

namespace {

/// `v` into `ds` under `key`: the value of an attribute, or of an item of a
/// list (kept in the list form of kvrb/Identity.h).
void setAttribute(kvr::DataSet &ds, const std::string &key, py::handle v, const std::string &what,
                  const ElementCounts &counts, unsigned int depth) {
  // The order of the tests matters. A bool is also an int, so it goes first; uint32, float32 and
  // int64 must come before the wider "integer" and "floating", which would match them and lose
  // their host type. An int64 of 5 is thus stored as a long, a plain 5 as an int.
  if (PyBool_Check(v.ptr()) || isNumpy(v, "bool_"))
    ds.set(key, Convert<bool>::fromPython(v, what));
  else if (isNumpy(v, "uint32"))
    ds.set(key, py::cast<unsigned int>(v));
  else if (isNumpy(v, "float32"))
    ds.set(key, py::cast<float>(v));
  else if (isNumpy(v, "int64"))
    ds.set(key, static_cast<long>(Convert<std::int64_t>::fromPython(v, what)));
  else if (PyLong_Check(v.ptr()) || isNumpy(v, "integer")) {
    std::int64_t i = Convert<std::int64_t>::fromPython(v, what);
    // The smallest host type that fits is taken: 2147483647 becomes an int, 2147483648 a long.
    if (i >= INT_MIN && i <= INT_MAX)
      ds.set(key, static_cast<int>(i));
    else
      ds.set(key, static_cast<long>(i));
  } else if (PyFloat_Check(v.ptr()) || isNumpy(v, "floating"))
    ds.set(key, Convert<double>::fromPython(v, what));
  else if (PyUnicode_Check(v.ptr()))
    ds.set(key, fromStr(v, what));
  else if (py::isinstance<NodeRef>(v))
    ds.set(key, element<kvr::node>(v, counts, what));
  else if (py::isinstance<EdgeRef>(v))
    ds.set(key, element<kvr::edge>(v, counts, what));
  else if (py::isinstance<py::dict>(v))
    ds.set(key, attributesFromPython(v, what, counts, depth + 1));
  else if (py::isinstance<py::list>(v)) {
    py::list l = py::reinterpret_borrow<py::list>(v);
    // A non-empty list of one kind of element is the host's own list.
    if (!l.empty() && (setElementList<kvr::node>(ds, key, l, counts, what) ||
                       setElementList<kvr::edge>(ds, key, l, counts, what)))
      return;
    // A list counts as a level just as a dict does, but does not pass through
    // attributesFromPython, so the limit is checked here as well. It also ends the recursion for a
    // list that contains itself.
    if (depth + 1 >= kvr::DataSet::MAX_READ_DEPTH)
      throw py::value_error(what + ": attribute sets nest deeper than " +
                            std::to_string(kvr::DataSet::MAX_READ_DEPTH) + " levels");
    // Empty and mixed lists come here. Each item is set like an attribute, so lists and dicts can
    // nest inside, and the index added to what lets a message name the item at fault, as in
    // attribute 'tags'[2].
    kvr::DataSet list = kvrb::identity::newList();
    for (std::size_t i = 0; i < l.size(); ++i)
      setAttribute(list, kvrb::identity::nextItem(list), l[i], what + "[" + std::to_string(i) + "]", counts,
                   depth + 1);
    ds.set(key, list);
  } else
    refuse(what, "bool, int, float, str, kvrb.Node, kvrb.Edge, a list or a dict", v);
}

} // namespace

// Calls itself through setAttribute for each dict inside, one level deeper each time. The set is
// built apart and returned whole, so a value refused halfway leaves no partly filled set with the
// caller.
kvr::DataSet attributesFromPython(py::handle dict, const std::string &where, const ElementCounts &counts,
                                  unsigned int depth) {
  if (!py::isinstance<py::dict>(dict))
    refuse(where, "a dict of attributes", dict);
  // Depths 0 to MAX_READ_DEPTH - 1 pass. A dict that contains itself ends here with a ValueError
  // instead of using up the stack.
  if (depth >= kvr::DataSet::MAX_READ_DEPTH)
    throw py::value_error(where + ": attribute sets nest deeper than " +
                          std::to_string(kvr::DataSet::MAX_READ_DEPTH) + " levels");
  kvr::DataSet ds;
  for (std::pair<py::handle, py::handle> kv : py::reinterpret_borrow<py::dict>(dict)) {
    std::string key = fromStr(kv.first, where + ": an attribute name");
    // Built before hostName may change the key, so that messages show the name the caller wrote.
    const std::string what = where + ": attribute '" + key + "'";
    // A nested name of ours would make the set read back as something else.
    if (depth > 0)
      key = kvrb::identity::hostName(key);
    setAttribute(ds, key, kv.second, what, counts, depth);
  }
  return ds;
}

} // namespace kvrbpy
