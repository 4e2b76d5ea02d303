//===- ReadOptions.h - the limits of a read, for every reader ---*- C++ -*-===//
//
// A few bytes of a graph file can stand for very much: a header's node count
// has no bytes behind it, one range of ids can stand for every node, one
// value can name the last of a million nodes. So every reader (.kvrb,
// GraphML, and those to come) charges what it is about to build, before it
// builds it, to one budget of elements that grows with the bytes read. An
// element is one of the things a read makes, each a few to a few tens of
// bytes of memory: a node, an edge, a graph, a member of a subgraph as the
// host holds it (a run of ids kept alone costs one), a value slot as the
// host's store holds it (a value, or every slot up to the highest id of a
// store dense enough to keep them).
//
//===----------------------------------------------------------------------===//
#ifndef KVR_READOPTIONS_H
#define KVR_READOPTIONS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvr {

/// Elements an attribute costs that a read makes with no bytes of its own:
/// a GraphML graph key's <default>, given to every graph that names no value.
/// The host's entry of name and value, with the reader's note of the graph,
/// holds about 210 bytes (16 million took 3.4 GB), 13 elements of 16 bytes.
constexpr std::uint64_t MADE_ATTRIBUTE_ELEMENTS = 13;

/// How a read may go: its limits and hooks, the same for every reader.
struct ReadOptions {
  /// Elements any input may make, whatever its size.
  std::uint64_t baseElements = std::uint64_t(1) << 24;
  /// Further elements per byte of the input (read so far, for a reader of
  /// streams). Example: the first 1000 bytes may make 16,777,216 + 256 *
  /// 1000 = 17,033,216 elements.
  std::uint64_t elementsPerByte = 256;
  /// Called now and then with the number of nodes and edges read so far;
  /// may be empty.
  std::function<void(std::uint64_t elements)> progress;
  /// Text formats: after the first this many bytes, which one parser reads,
  /// a large document is cut into stretches of about this size that a few
  /// threads tokenize side by side; the result is the same. 0: one thread
  /// tokenizes it all, as it does without the shortcuts (FastPaths.h).
  std::size_t stretchBytes = std::size_t(1) << 20;
  /// .kvrb: the bitmap directory that the marker of the view path texts
  /// stands for, as the host holds it (kvrb::bitmapDirectory); when none is
  /// given, the host's setting kvr::KavroBitmapDir as the read starts.
  std::optional<std::string> bitmapDir;
  /// GraphML: builds the members of nested graphs and of the flat form's
  /// subgraphs as runs of ids, settled at once; false adds every element to
  /// its graphs as it comes, the general way, which gives the same
  /// hierarchy in time that follows the elements times their depth, as
  /// it does without the shortcuts (FastPaths.h).
  bool membershipRuns = true;
  /// A format's own settings, by name, as the command line and Python give
  /// them (CSV: "delimiter", "source", ...); a format refuses a name it
  /// does not take, and the others take none.
  std::vector<std::pair<std::string, std::string>> formatOptions;

  /// The elements an input of `bytes` bytes may make, saturating instead of
  /// wrapping.
  std::uint64_t budget(std::uint64_t bytes) const;
};

/// The elements one read has made and may still make. Invariant: spent()
/// <= limit().
class ReadBudget {
public:
  /// For an input of `bytes` bytes (so far). Copies what it needs of
  /// `options`.
  explicit ReadBudget(const ReadOptions &options, std::uint64_t bytes = 0)
      : base_(options.baseElements), perByte_(options.elementsPerByte), bytes_(bytes),
        limit_(options.budget(bytes)) {}

  /// The input has been read up to `bytes` bytes; the limit grows with them.
  void read(std::uint64_t bytes);
  /// Takes `n` elements; false, taking none, when they do not fit.
  bool take(std::uint64_t n) {
    if (n > left())
      return false;
    spent_ += n;
    return true;
  }
  std::uint64_t left() const { return limit_ - spent_; }
  std::uint64_t spent() const { return spent_; }
  std::uint64_t limit() const { return limit_; }

  /// The one message for a refusal: `what` (e.g. "the node values of
  /// property "w"") would make `n` more elements than are left.
  std::string refusal(const std::string &what, std::uint64_t n) const;

private:
  std::uint64_t base_, perByte_; // ReadOptions' limits
  std::uint64_t bytes_;
  std::uint64_t limit_;
  std::uint64_t spent_ = 0;
};

} // namespace kvr

#endif // KVR_READOPTIONS_H
