//===- XmlSpace.h - XML white space in a document's text -------------*- C++ -*-===//
#ifndef KVRB_XML_XMLSPACE_H
#define KVRB_XML_XMLSPACE_H

#include <string_view>

namespace kvrb {

/// XML's white space. A plain test: find_first_not_of searches its set
/// once per character, which shows in a profile.
inline bool xmlSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

/// `s` without the spaces, tabs and line breaks around it.
inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && xmlSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && xmlSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

/// Calls `f` with each word of `s`, the words parted by white space.
template <typename F> void forEachWord(std::string_view s, F &&f) {
  std::size_t at = 0;
  while (true) {
    while (at < s.size() && xmlSpace(s[at]))
      ++at;
    if (at == s.size())
      return;
    std::size_t end = at;
    while (end < s.size() && !xmlSpace(s[end]))
      ++end;
    f(s.substr(at, end - at));
    at = end;
  }
}

} // namespace kvrb

#endif // KVRB_XML_XMLSPACE_H
