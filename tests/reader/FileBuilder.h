//===- FileBuilder.h - assemble .kvrb files byte by byte in tests -*- C++ -*-===//
//
// Tests of the reader build their files with this, so that every byte of a
// fixture is visible in the test and a hostile file differs from a good one
// in exactly the field under test. mark() remembers the offset of the field
// about to be written: the offset a reader's error must name.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_READER_FILEBUILDER_H
#define KVRB_TESTS_READER_FILEBUILDER_H

#include "ByteOrder.h"
#include "DataSet.h"
#include "Types.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kvrbtest {

typedef std::vector<std::pair<std::uint32_t, std::uint32_t>> Ranges;

class FileBuilder {
public:
  const std::string &bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  /// Remembers the current offset as the one a reader should complain about.
  FileBuilder &mark() {
    marked_ = bytes_.size();
    return *this;
  }
  std::size_t marked() const { return marked_; }

  // ---- Raw fields ----------------------------------------------------------
  FileBuilder &u8(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  FileBuilder &u32(std::uint32_t v) {
    unsigned char b[4];
    kvr::storeLE32(b, v);
    bytes_.append(reinterpret_cast<const char *>(b), 4);
    return *this;
  }
  FileBuilder &raw(const std::string &s) {
    bytes_ += s;
    return *this;
  }
  /// A name or a type name: 4-byte length, then the bytes.
  FileBuilder &str(const std::string &s) { return u32(static_cast<std::uint32_t>(s.size())).raw(s); }
  /// Whatever `write(std::ostream&)` writes, e.g. a host value in its binary
  /// form.
  template <typename Write> FileBuilder &with(Write write) {
    std::ostringstream os;
    write(os);
    return raw(os.str());
  }
  FileBuilder &quoted(const std::string &s) {
    return with([&](std::ostream &os) { kvr::StringType::write(os, s); });
  }

  // ---- Records -------------------------------------------------------------
  FileBuilder &header(std::uint32_t nodes, std::uint32_t edges, std::uint8_t major = 1, std::uint8_t minor = 0) {
    return u8(0x1B).u8(0x4C).u8(0x79).u8(0x22).u8(major).u8(minor).u8(0).u8(0).u32(nodes).u32(edges);
  }
  FileBuilder &edge(std::uint32_t src, std::uint32_t tgt) { return u32(src).u32(tgt); }
  FileBuilder &ranges(Ranges rs) {
    u32(static_cast<std::uint32_t>(rs.size()));
    for (const auto &r : rs)
      u32(r.first).u32(r.second);
    return *this;
  }
  FileBuilder &subgraph(std::uint32_t id, std::uint32_t parent, Ranges nodes, Ranges edges) {
    return u32(id).u32(parent).ranges(nodes).ranges(edges);
  }
  /// Name, graph id and type name: the head of a property record.
  FileBuilder &property(const std::string &name, std::uint32_t graph, const std::string &type) {
    return str(name).u32(graph).str(type);
  }
  FileBuilder &attributes(std::uint32_t graph, const kvr::DataSet &ds = kvr::DataSet()) {
    u32(graph);
    with([&](std::ostream &os) { kvr::DataSet::write(os, ds); });
    return u8(')');
  }
  /// The sections after the edges of a file with nothing in them: no
  /// subgraph, no property, the root's empty attribute set.
  FileBuilder &emptyTail() { return u32(0).u32(0).attributes(0); }

private:
  std::string bytes_;
  std::size_t marked_ = 0;
};

} // namespace kvrbtest

#endif // KVRB_TESTS_READER_FILEBUILDER_H
