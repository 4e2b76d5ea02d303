//===- JsonPlaces.h - where in a JSON document something stands -*- C++ -*-===//
//
// simdjson parses fast but says neither where a document goes wrong nor
// where a value it gave stands. Both are needed only for a message, so
// they are found afterwards by a plain scan of the text: the first fault of
// a document simdjson refused, and the offset of the value at a path.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_JSON_PLACES_H
#define KVRB_JSON_PLACES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace json {

/// One step down into a document: an object's key, or an array's index.
struct Step {
  std::string_view key; // borrowed from the parsed document
  std::size_t index;
  bool isIndex;
  static Step of(std::string_view key) { return {key, 0, false}; }
  static Step at(std::size_t index) { return {std::string_view(), index, true}; }
};

/// The path from the document's top value, as messages name it:
/// `elements.nodes[17].data.weight`, a key that is no identifier as
/// `["a key"]`.
typedef std::vector<Step> Path;
std::string pathText(const Path &path);

/// Nesting deeper than this is refused, as simdjson refuses it.
constexpr std::size_t MAX_DEPTH = 1024;

/// The byte offset of the first fault of `text` as a JSON document and what
/// it is; false for a whole document.
bool firstFault(std::string_view text, std::size_t &offset, std::string &message);

/// The offset at which the value at `path` starts in `text`, a whole
/// document; where a key stands twice, the first. The end of the text for
/// a path that names nothing.
std::size_t placeOf(std::string_view text, const Path &path);

} // namespace json
} // namespace kvrb

#endif // KVRB_JSON_PLACES_H
