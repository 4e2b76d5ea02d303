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
#include "FastPaths.h"
#include "HugePages.h"
#include "Kavro.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace kvrb {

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

FileReader::FileReader(const void *data, std::size_t size, const kvr::ReadOptions &options)
    : fast_(kvr::fastPaths()), in_(data, size), budget_(options, size),
      viewPaths_(options.bitmapDir ? *options.bitmapDir : kvr::KavroBitmapDir), root_(kvr::newGraph()) {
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

kvr::Graph *FileReader::graphById(std::uint32_t id) const {
  auto found = byId_.find(id);
  return found != byId_.end() ? found->second : nullptr;
}

// ==== Header ===============================================================

void readSignature(kvr::ByteReader &in) {
  std::uint32_t magic = in.u32("magic number");
  if (magic != MAGIC)
    failAt(0, "not a .kvrb file: the magic number is " + hex32(magic) + ", not " + hex32(MAGIC));
  std::uint8_t major = in.u8("major version");
  if (major != MAJOR)
    failAt(4, "format version " + std::to_string(major) + " is not supported; this reader reads version " +
                  std::to_string(MAJOR));
  // A reader of a major version reads all its minor versions; the padding
  // carries nothing.
  in.bytes(3, "minor version and padding");
}

void FileReader::readHeader() {
  readSignature(in_);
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
  kvr::reserveOnHugePages(ends, numEdges_);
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
  if (fast_) {
    root_->addEdges(std::move(ends));
    return;
  }
  for (const std::pair<kvr::node, kvr::node> &e : ends)
    root_->addEdge(e.first, e.second);
}

} // namespace detail

// ==== Entry points =========================================================

std::unique_ptr<kvr::Graph> readKvrb(const void *data, std::size_t size, const kvr::ReadOptions &options) {
  try {
    detail::FileReader reader(data, size, options);
    return reader.read();
  } catch (const kvr::FormatError &e) {
    throw ReadError(e.offset(), e.message());
  }
}

namespace {

/// Bytes loaded from a stream, in one block from malloc: a large block
/// grows by having its pages remapped rather than copied, so loading never
/// holds the bytes twice. Owns the block.
class LoadedBytes {
public:
  const unsigned char *data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

  /// Room for `n` bytes in all, at least size(); throws std::bad_alloc.
  void resize(std::size_t n) {
    assert(n >= size_ && "the loaded bytes stay");
    void *grown = std::realloc(bytes_.get(), std::max<std::size_t>(n, 1));
    if (grown == nullptr)
      throw std::bad_alloc();
    bytes_.release();
    bytes_.reset(static_cast<unsigned char *>(grown));
    capacity_ = n;
  }

  /// Reads from `is` until size() is `upTo` (at most the room) or the
  /// stream ends; false when it ended. Throws IoError when it fails.
  bool fill(std::istream &is, std::size_t upTo) {
    assert(upTo <= capacity_ && "no room for the bytes");
    is.read(reinterpret_cast<char *>(bytes_.get()) + size_, static_cast<std::streamsize>(upTo - size_));
    size_ += static_cast<std::size_t>(is.gcount());
    if (is.bad())
      throw IoError("the stream failed after " + std::to_string(size_) + " bytes");
    return size_ == upTo;
  }

  /// Reads `is` to its end, growing the block twofold whenever it is full
  /// and more follows, and gives back the room left over.
  void fillToEnd(std::istream &is) {
    constexpr std::size_t FIRST_ROOM = std::size_t(1) << 16;
    while (is) {
      if (size_ == capacity_) {
        if (std::istream::traits_type::eq_int_type(is.peek(), std::istream::traits_type::eof()))
          break;
        resize(std::max(FIRST_ROOM, 2 * capacity_));
      }
      if (!fill(is, capacity_))
        break;
    }
    if (is.bad())
      throw IoError("the stream failed after " + std::to_string(size_) + " bytes");
    if (capacity_ != size_)
      resize(size_);
  }

private:
  struct Free {
    void operator()(unsigned char *p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char, Free> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0; // bytes the block holds room for
};

/// Bytes that `is` holds past its position when it can tell (a file), else
/// -1. Leaves the position where it was.
std::streamoff bytesLeft(std::istream &is) {
  const std::streampos here = is.tellg();
  if (here == std::streampos(-1))
    return -1;
  is.seekg(0, std::ios::end);
  const std::streampos end = is.tellg();
  is.clear();
  is.seekg(here);
  if (!is || end == std::streampos(-1) || end < here)
    return -1;
  return end - here;
}

} // namespace

void checkSignature(const void *data) {
  try {
    kvr::ByteReader signature(data, SIGNATURE_SIZE);
    detail::readSignature(signature);
  } catch (const kvr::FormatError &e) {
    throw ReadError(e.offset(), e.message());
  }
}

bool startsLikeKvrb(std::string_view head) {
  if (head.size() < 4)
    return false;
  kvr::ByteReader magic(head.data(), 4);
  return magic.u32("magic number") == detail::MAGIC;
}

std::unique_ptr<kvr::Graph> readKvrb(std::istream &is, const kvr::ReadOptions &options) {
  // The header's first 8 bytes (magic number and version) come first: a
  // stream that is no .kvrb file, an endless device of zeros say, is
  // refused without loading anything more.
  LoadedBytes bytes;
  bytes.resize(SIGNATURE_SIZE);
  if (bytes.fill(is, SIGNATURE_SIZE)) {
    checkSignature(bytes.data());
    // A file is loaded into a block of exactly its size; whatever follows
    // what it held when asked (it may grow) is loaded as from a pipe.
    const std::streamoff left = bytesLeft(is);
    if (left > 0 && static_cast<std::uint64_t>(left) < std::numeric_limits<std::size_t>::max() - SIGNATURE_SIZE) {
      bytes.resize(SIGNATURE_SIZE + static_cast<std::size_t>(left));
      bytes.fill(is, bytes.size() + static_cast<std::size_t>(left));
    }
    bytes.fillToEnd(is);
  }
  return readKvrb(bytes.data(), bytes.size(), options);
}

std::unique_ptr<kvr::Graph> readKvrbFile(const std::string &path, const kvr::ReadOptions &options) {
  std::ifstream is(path, std::ios::binary);
  if (!is)
    throw IoError("cannot open '" + path + "'");
  try {
    return readKvrb(is, options);
  } catch (const IoError &e) {
    throw IoError("reading '" + path + "': " + e.what());
  }
}

} // namespace kvrb
