//===- Module.cpp - the kvrb._kvrb extension module -----------------------===//
//
// The C++ half of the Python package kvrb: reading a file into a Hierarchy,
// building one from a description, and exporting one through the plugin.
// The package's Python half (kvrb/__init__.py) converts to and from the
// graph libraries.
//
//===----------------------------------------------------------------------===//
#include "Build.h"
#include "EdgePairs.h"
#include "Formats.h"
#include "Identity.h"
#include "Hierarchy.h"
#include "OwnedBytes.h"
#include "SystemPath.h"
#include "Values.h"

#include "Errors.h"
#include "KvrbReader.h"
#include "TypeRegistry.h"
#include "kvrb/Formats.h"
#include "kvrb/PluginHost.h"

#include <pybind11/stl.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <optional>

namespace py = pybind11;
using namespace kvrbpy;

namespace {

/// A caller's buffer, held (and so kept alive and unchanged in size) for as
/// long as this lives.
struct Buffer {
  py::buffer_info info;
  explicit Buffer(py::buffer b) : info(b.request()) {
    if (!PyBuffer_IsContiguous(info.view(), 'C'))
      throw py::value_error("the data must be one contiguous block of bytes");
  }
  std::size_t size() const { return static_cast<std::size_t>(info.size * info.itemsize); }
};

/// Read as a format (null: as the first bytes say), with `bitmapDir` for
/// .kvrb's view paths.
struct ReadAs {
  const kvrb::Format *format;
  std::optional<std::string> bitmapDir;
};

ReadAs readAs(const std::optional<std::string> &formatName, std::optional<std::string> bitmapDir) {
  return ReadAs{formatName ? &formatNamed(*formatName) : nullptr, std::move(bitmapDir)};
}

std::shared_ptr<Hierarchy> readBytes(const void *data, std::size_t size, const ReadAs &as) {
  std::unique_ptr<kvr::Graph> g;
  {
    kvr::ReadOptions options;
    options.bitmapDir = bitmapDirOf(as.bitmapDir);
    py::gil_scoped_release unlocked;
    g = readLoaded(data, size, options, as.format);
  }
  return std::make_shared<Hierarchy>(std::move(g));
}

/// The hierarchy of the bytes in `data`. The read runs without the GIL and
/// the reader loads some bytes more than once (a record's length to check
/// it, then again to copy the record), so the bytes must hold still: a
/// bytes object cannot change and is read where it is; any other buffer
/// (bytearray, memoryview, mmap, array) may be written meanwhile by another
/// thread, or another process, whatever its read-only flag says, and is
/// copied first, each byte read once. Holding the buffer export alone would
/// stop a resize but not a write.
std::shared_ptr<Hierarchy> readHierarchy(py::buffer data, std::optional<std::string> bitmapDir,
                                         std::optional<std::string> format) {
  const ReadAs as = readAs(format, std::move(bitmapDir));
  const bool immutable = PyBytes_Check(data.ptr());
  Buffer buffer(std::move(data));
  if (immutable)
    return readBytes(buffer.info.ptr, buffer.size(), as);
  OwnedBytes copy;
  OwnedBytes::Outcome outcome;
  {
    py::gil_scoped_release unlocked;
    outcome = copy.copy(buffer.info.ptr, buffer.size());
  }
  if (outcome == OwnedBytes::Outcome::Failed)
    raiseErrno(copy.error(), nullptr);
  return readBytes(copy.data(), copy.size(), as);
}

/// Thrown by the start check of a file whose format its bytes tell, when
/// they are neither .kvrb's nor a compression's.
struct OtherFormat {};

void checkKvrbOrOther(const void *data) {
  const std::string_view head(static_cast<const char *>(data), kvrb::SIGNATURE_SIZE);
  if (kvrb::compressionOfHead(head) == kvrb::Compression::None && !kvrb::startsLikeKvrb(head))
    throw OtherFormat{};
}

/// The hierarchy of the file at `path` (regular, FIFO or device): a .kvrb
/// or compressed file is loaded whole and read where it lies; a file of
/// another format that its first bytes tell (no format named) is read from
/// the start through a stream, where it can be opened again.
py::object readFile(py::handle name, std::optional<std::string> bitmapDir, std::optional<std::string> format) {
  const std::string path = systemPath(name);
  const ReadAs as = readAs(format, std::move(bitmapDir));
  OwnedBytes file;
  OwnedBytes::Outcome outcome = OwnedBytes::Outcome::Loaded;
  bool other = false;
  {
    py::gil_scoped_release unlocked;
    try {
      outcome = file.load(path, kvrb::SIGNATURE_SIZE, as.format != nullptr ? &checkKvrbOrCompressed : &checkKvrbOrOther);
    } catch (const OtherFormat &) {
      other = true;
    }
  }
  if (outcome == OwnedBytes::Outcome::Failed)
    raiseErrno(file.error(), path.c_str());
  if (!other)
    return py::cast(readBytes(file.data(), file.size(), as));
  struct stat st;
  std::ifstream in;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    in.open(path, std::ios::binary);
  std::unique_ptr<kvr::Graph> g;
  if (in) {
    kvr::ReadOptions options;
    options.bitmapDir = bitmapDirOf(as.bitmapDir);
    const kvrb::Format *found = nullptr;
    py::gil_scoped_release unlocked;
    g = kvrb::readRecognised(in, options, found);
  }
  if (g == nullptr)
    kvrb::checkSignature(file.data()); // what no format claims is .kvrb's to refuse
  return py::cast(std::make_shared<Hierarchy>(std::move(g)));
}

// Binds one Python type per element kind. The `__eq__` overloads are tried in order, so the second
// answers False for whatever is not the same type: Node(3) == Edge(3) is False, not a TypeError.
// The hash mixes in the name to set the two kinds apart. The lambdas keep `name` as a bare
// pointer, so it must be a string that lives as long as the module, such as a literal.
template <typename H> void bindElement(py::module_ &m, const char *name, const char *doc) {
  typedef Element<H> E;
  py::class_<E>(m, name, doc)
      .def(py::init([](std::uint32_t i) { return E{i}; }), py::arg("index"))
      .def_readonly("index", &E::index)
      .def("__int__", [](const E &e) { return e.index; })
      .def("__index__", [](const E &e) { return e.index; })
      .def("__eq__", [](const E &a, const E &b) { return a.index == b.index; })
      .def("__eq__", [](const E &, py::handle) { return false; })
      .def("__hash__", [name](const E &e) { return py::hash(py::make_tuple(name, e.index)); })
      .def("__repr__", [name](const E &e) { return std::string(name) + "(" + std::to_string(e.index) + ")"; })
      .def(py::pickle([](const E &e) { return py::make_tuple(e.index); },
                      [](py::tuple t) { return E{t[0].cast<std::uint32_t>()}; }));
}

// Copies the shared pointer, so the view keeps the graph alive after Python has dropped the
// Hierarchy. `g` must belong to `h`.
GraphView viewOf(const std::shared_ptr<Hierarchy> &h, kvr::Graph *g) { return GraphView{h, g}; }

} // namespace

PYBIND11_MODULE(_kvrb, m) {
  m.doc() = "The C++ half of kvrb: the validating reader and the export plugin.";

  static py::exception<kvr::FormatError> formatError(m, "FormatError", PyExc_ValueError);
  formatError.doc() = "An input that cannot be read: `offset` is the byte offset of the field at fault, or `line` and "
                      "`column` its place in a text document.";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p)
        std::rethrow_exception(p);
    } catch (const kvr::FormatError &e) {
      // A message may quote bytes of the file that are not UTF-8.
      const std::string what = e.what();
      py::object message = py::reinterpret_steal<py::object>(
          PyUnicode_DecodeUTF8(what.data(), static_cast<Py_ssize_t>(what.size()), "backslashreplace"));
      py::object err = py::reinterpret_borrow<py::object>(formatError.ptr())(message);
      const kvr::Where &where = e.where();
      if (where.kind() == kvr::Where::Kind::Offset) {
        err.attr("offset") = where.offset();
      } else if (where.kind() == kvr::Where::Kind::LineColumn) {
        err.attr("line") = where.line();
        err.attr("column") = where.column();
      }
      PyErr_SetObject(formatError.ptr(), err.ptr());
    } catch (const kvr::InputError &e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const kvrbtool::Failure &e) {
      // A signal that came meanwhile (Ctrl-C while the output, a FIFO,
      // waits for its reader) interrupted the call that failed: its
      // exception is the answer, as Python gives it for an interrupted
      // call, not an OSError saying so.
      if (PyErr_CheckSignals() != 0)
        return;
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const kvrb::PluginError &e) {
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  });

  bindElement<kvr::node>(m, "Node", "A node named by its file index, as an attribute value.");
  bindElement<kvr::edge>(m, "Edge", "An edge named by its file index, as an attribute value.");

  py::class_<GraphView>(m, "Subgraph", "The root or a subgraph of a Hierarchy.")
      .def_property_readonly("id", &GraphView::id)
      .def_property_readonly("parent", &GraphView::parent, "The parent's id; the root is its own parent.")
      .def_property_readonly("nodes", &GraphView::nodes, "File indexes of the nodes (uint32), in order.")
      .def_property_readonly("edges", &GraphView::edges, "File indexes of the edges (uint32), in order.")
      .def_property_readonly("node_runs", &GraphView::nodeRuns,
                             "The nodes as runs of file indexes: a (k, 2) uint32 array of first index and count.")
      .def_property_readonly("edge_runs", &GraphView::edgeRuns,
                             "The edges as runs of file indexes: a (k, 2) uint32 array of first index and count.")
      .def_property_readonly("attributes", &GraphView::attributes)
      .def_property_readonly("attribute_types", [](const GraphView &v) { return attributeTypes(v.graph->getAttributes()); },
                             "The host type of each attribute: int, long, double, string, ...")
      .def("__repr__", [](const GraphView &v) {
        return "<kvrb.Subgraph " + std::to_string(v.id()) + ": " + std::to_string(v.graph->nodeCount()) +
               " nodes, " + std::to_string(v.graph->edgeCount()) + " edges>";
      });

  py::class_<PropertyView>(m, "Property", "A property of a Hierarchy, with its defaults and values.")
      .def_property_readonly("name", [](const PropertyView &p) { return toStr(p.property->getName()); })
      .def_property_readonly("graph", [](const PropertyView &p) { return p.property->getGraph()->getId(); },
                             "The id of the graph the property is defined on.")
      .def_property_readonly("type", [](const PropertyView &p) { return p.property->getPropertyTypeName(); })
      .def_property_readonly("node_default", &PropertyView::nodeDefault)
      .def_property_readonly("edge_default", &PropertyView::edgeDefault)
      .def_property_readonly("node_indexes", &PropertyView::nodeIndexes,
                             "File indexes of the nodes with a value of their own, ascending.")
      .def_property_readonly("node_values", &PropertyView::nodeValues, "Their values, in the same order.")
      .def_property_readonly("edge_indexes", &PropertyView::edgeIndexes)
      .def_property_readonly("edge_values", &PropertyView::edgeValues)
      .def("dense_node_values", &PropertyView::denseNodeValues,
           "A value for every node file index; the default where there is none.")
      .def("dense_edge_values", &PropertyView::denseEdgeValues)
      .def("__repr__", [](const PropertyView &p) {
        return "<kvrb.Property '" + p.property->getName() + "' " + p.property->getPropertyTypeName() +
               " of graph " + std::to_string(p.property->getGraph()->getId()) + ">";
      });

  py::class_<Hierarchy, std::shared_ptr<Hierarchy>>(m, "Hierarchy", "A graph hierarchy read from .kvrb.")
      .def_property_readonly("node_count", [](Hierarchy &h) { return h.root().nodeCount(); })
      .def_property_readonly("edge_count", [](Hierarchy &h) { return h.root().edgeCount(); })
      .def_property_readonly(
          "edges", [](py::object self) { return self.cast<Hierarchy &>().edges(self); },
          "(E, 2) uint32 node file indexes (source, target): a read-only view, not a copy.")
      .def_property_readonly("root", [](const std::shared_ptr<Hierarchy> &h) { return viewOf(h, &h->root()); })
      .def_property_readonly(
          "subgraphs",
          [](const std::shared_ptr<Hierarchy> &h) {
            std::vector<GraphView> v;
            for (std::size_t i = 1; i < h->graphs().size(); ++i)
              v.push_back(viewOf(h, h->graphs()[i]));
            return v;
          },
          "Every subgraph, each before its own subgraphs.")
      .def_property_readonly("attributes", [](Hierarchy &h) { return attributesToPython(h.root().getAttributes()); },
                             "The root's attributes.")
      .def_property_readonly(
          "properties",
          [](const std::shared_ptr<Hierarchy> &h) {
            std::vector<PropertyView> v;
            for (kvr::PropertyInterface *p : h->properties())
              v.push_back(PropertyView{h, p});
            return v;
          },
          "The root's properties, then each subgraph's.")
      .def("__repr__", [](Hierarchy &h) {
        return "<kvrb.Hierarchy: " + std::to_string(h.root().nodeCount()) + " nodes, " +
               std::to_string(h.root().edgeCount()) + " edges, " + std::to_string(h.graphs().size() - 1) +
               " subgraphs>";
      });

  m.def("read", &readHierarchy, py::arg("data"), py::arg("bitmap_dir") = py::none(), py::arg("format") = py::none(),
        "Reads the document held in `data` (any bytes-like object), compressed or not, in `format` or (None) the "
        "one its first bytes show, .kvrb when none does.");
  m.def("read_file", &readFile, py::arg("path"), py::arg("bitmap_dir") = py::none(), py::arg("format") = py::none(),
        "Reads the file at `path` (a regular file, a FIFO or a device) to its end, as read() its bytes.");
  m.def(
      "build",
      [](unsigned int nodes, py::handle edges, py::handle subgraphs, py::handle properties, py::handle attributes) {
        return std::make_shared<Hierarchy>(buildHierarchy(nodes, edges, subgraphs, properties, attributes));
      },
      py::arg("nodes"), py::arg("edges"), py::arg("subgraphs"), py::arg("properties"), py::arg("attributes"),
      "A Hierarchy from a description (see kvrb/_describe.py).");
  addEdgePairs(m);
  addFormats(m);
  addIdentity(m);
  m.def(
      "property_types",
      [] {
        py::dict d;
        for (std::size_t k = 0; k < kvr::PROPERTY_KINDS; ++k) {
          const kvr::PropertyTypeInfo &t = kvr::propertyType(static_cast<kvr::PropertyKind>(k));
          d[t.name] = py::make_tuple(t.pythonType, t.numpyDtype);
        }
        return d;
      },
      "The host's property types, from its type registry: name -> (a node value in Python, the numpy dtype of "
      "an array of node values or '' where they come as a list).");
  m.def("load_plugin", [](const std::string &dir) { kvrb::loadPlugin(dir); }, py::arg("dir"),
        "Loads the export plugin from `dir` with dlopen, as the host does.");
  m.def(
      "export",
      [](Hierarchy &h, py::handle path, std::optional<std::string> bitmapDir) {
        exportHierarchy(h.root(), systemPath(path), bitmapDirOf(bitmapDir));
      },
      py::arg("hierarchy"), py::arg("path"), py::arg("bitmap_dir") = py::none(),
      "Writes the hierarchy through the loaded plugin; the file appears only when complete.");
}
