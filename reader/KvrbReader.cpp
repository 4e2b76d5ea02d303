//===- KvrbReader.cpp - entry points, header and edge section -------------===//
//
// The edge section is most of a topology-only file, so it is read straight
// from the buffer: one bounds check for the whole section, one maximum per
// block of records in place of a check per end, and all edges go to the root
// in one call.
//
//===----------------------------------------------------------------------===//
#include "FileReader.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace kvrb {

std::uint64_t ReadLimits::budget(std::size_t size) const {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t perByte = size != 0 && elementsPerByte > max / size ? max : elementsPerByte * size;
  return perByte > max - baseElements ? max : baseElements + perByte;
}

namespace detail {

namespace {

// The header, 16 bytes: magic 1B 4C 79 22 (0x22794C1B read little-endian),
// major 1, minor 0, two bytes of padding, node count, edge count.
constexpr std::uint32_t MAGIC = 0x22794C1B;
constexpr std::uint8_t MAJOR = 1;
constexpr std::size_t EDGE_RECORD_SIZE = 8;

/// Edge records as (source, target) pairs, so that a block of records goes
/// into the vector of ends in one insert. Borrows the section's bytes.
struct EdgeRecords {
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::pair<kvr::node, kvr::node>;
  using difference_type = std::ptrdiff_t;
  using pointer = const value_type *;
  using reference = value_type;

  const unsigned char *at = nullptr;

  value_type operator*() const { return value_type(kvr::node(kvr::loadLE32(at)), kvr::node(kvr::loadLE32(at + 4))); }
  EdgeRecords &operator++() {
    at += EDGE_RECORD_SIZE;
    return *this;
  }
  EdgeRecords operator++(int) {
    EdgeRecords was = *this;
    at += EDGE_RECORD_SIZE;
    return was;
  }
  bool operator==(const EdgeRecords &o) const { return at == o.at; }
  bool operator!=(const EdgeRecords &o) const { return at != o.at; }
};

std::string hex32(std::uint32_t v) {
  char buf[11];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

} // namespace

void failAt(std::uint64_t offset, const std::string &message) { throw kvr::FormatError(offset, message); }

std::string graphName(const kvr::Graph *g) {
  return g->isRoot() ? "the root" : "subgraph " + std::to_string(g->getId());
}

std::string shown(const std::string &s) {
  constexpr std::size_t SHOWN_BYTES = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < SHOWN_BYTES; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += s.size() > SHOWN_BYTES ? "\"..." : "\"";
  return out;
}

FileReader::FileReader(const void *data, std::size_t size, const ReadLimits &limits)
    : in_(data, size), fileSize_(size), budget_(limits.budget(size)), limit_(budget_),
      root_(kvr::newGraph()) {
  graphs_.push_back(root_.get());
  byId_.emplace(ROOT_ID, root_.get());
}

std::unique_ptr<kvr::Graph> FileReader::read() {
  readHeader();
  readEdges();
  readHierarchy();
  readProperties();
  readAttributes();
  return std::move(root_);
}

void FileReader::overBudget(std::uint64_t n, std::uint64_t offset, const std::string &what) const {
  failAt(offset, what + " would make " + std::to_string(n) + " elements, but the read limit leaves " +
                     std::to_string(budget_) + " of the " + std::to_string(limit_) + " that a file of " +
                     std::to_string(fileSize_) + " bytes may make");
}

kvr::Graph *FileReader::graphById(std::uint32_t id) const {
  auto found = byId_.find(id);
  return found != byId_.end() ? found->second : nullptr;
}

// ==== Header ===============================================================

void FileReader::readHeader() {
  std::uint32_t magic = in_.u32("magic number");
  if (magic != MAGIC)
    failAt(0, "not a .kvrb file: the magic number is " + hex32(magic) + ", not " + hex32(MAGIC));
  std::uint8_t major = in_.u8("major version");
  if (major != MAJOR)
    failAt(4, "format version " + std::to_string(major) + " is not supported; this reader reads version " +
                  std::to_string(MAJOR));
  // A reader of a major version reads all its minor versions; the padding
  // carries nothing.
  in_.bytes(3, "minor version and padding");
  std::uint64_t countsAt = in_.offset();
  numNodes_ = in_.u32("node count");
  numEdges_ = in_.u32("edge count");
  charge(std::uint64_t(numNodes_) + numEdges_, countsAt, [&] {
    return "the header's " + std::to_string(numNodes_) + " nodes and " + std::to_string(numEdges_) + " edges";
  });
}

// ==== Edge section =========================================================

void FileReader::checkRecords(const unsigned char *p, std::uint64_t base, std::size_t from, std::size_t to) const {
  for (std::size_t k = from; k < to; ++k) {
    std::uint32_t src = kvr::loadLE32(p + k * EDGE_RECORD_SIZE);
    std::uint32_t tgt = kvr::loadLE32(p + k * EDGE_RECORD_SIZE + 4);
    if (src >= numNodes_ || tgt >= numNodes_) {
      bool bad = src >= numNodes_;
      failAt(base + std::uint64_t(k) * EDGE_RECORD_SIZE + (bad ? 0 : 4),
             "edge record " + std::to_string(k) + " names node " + std::to_string(bad ? src : tgt) +
                 ", but the file has " + std::to_string(numNodes_) + " nodes");
    }
  }
}

void FileReader::readEdges() {
  in_.requireItems(numEdges_, EDGE_RECORD_SIZE, "edge record");
  std::uint64_t base = in_.offset();
  const unsigned char *p = in_.bytes(std::size_t(numEdges_) * EDGE_RECORD_SIZE, "edge section");
  // A block of records is cleared by one maximum and then decoded while it
  // is still in the cache (8192 records are 64 KB); only a block that fails
  // the maximum is walked again for the first fault.
  constexpr std::size_t BLOCK = 8192;
  std::vector<std::pair<kvr::node, kvr::node>> ends;
  ends.reserve(numEdges_);
  for (std::size_t from = 0; from < numEdges_; from += BLOCK) {
    const std::size_t to = std::min<std::size_t>(from + BLOCK, numEdges_);
    std::uint32_t top = 0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i)
      top = std::max(top, kvr::loadLE32(p + 4 * i));
    if (top >= numNodes_)
      checkRecords(p, base, from, to);
    ends.insert(ends.end(), EdgeRecords{p + from * EDGE_RECORD_SIZE}, EdgeRecords{p + to * EDGE_RECORD_SIZE});
  }
  root_->addNodes(numNodes_);
  root_->addEdges(std::move(ends));
}

} // namespace detail

// ==== Entry points =========================================================

std::unique_ptr<kvr::Graph> readKvrb(const void *data, std::size_t size, const ReadLimits &limits) {
  try {
    detail::FileReader reader(data, size, limits);
    return reader.read();
  } catch (const kvr::FormatError &e) {
    throw ReadError(e.offset(), e.message());
  }
}

std::unique_ptr<kvr::Graph> readKvrb(std::istream &is, const ReadLimits &limits) {
  std::string bytes;
  char chunk[1 << 16];
  while (is.read(chunk, sizeof chunk) || is.gcount() > 0)
    bytes.append(chunk, static_cast<std::size_t>(is.gcount()));
  if (is.bad())
    throw IoError("the stream failed after " + std::to_string(bytes.size()) + " bytes");
  return readKvrb(bytes.data(), bytes.size(), limits);
}

std::unique_ptr<kvr::Graph> readKvrbFile(const std::string &path, const ReadLimits &limits) {
  std::ifstream is(path, std::ios::binary);
  if (!is)
    throw IoError("cannot open '" + path + "'");
  try {
    return readKvrb(is, limits);
  } catch (const IoError &e) {
    throw IoError("reading '" + path + "': " + e.what());
  }
}

} // namespace kvrb
