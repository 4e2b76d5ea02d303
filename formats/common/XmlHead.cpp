//===- XmlHead.cpp - the root element of an XML document's head -----------===//
#include "kvrb/XmlHead.h"

namespace kvrb {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool nameChar(char c) {
  return c != '>' && c != '/' && !space(c) && c != '<' && c != '=' && c != '"' && c != '\'';
}

/// `s` past the first `end`, or npos-empty when there is none.
bool skipPast(std::string_view &s, std::string_view end) {
  const std::size_t at = s.find(end);
  if (at == std::string_view::npos)
    return false;
  s.remove_prefix(at + end.size());
  return true;
}

/// Past a DOCTYPE, whose internal subset may hold '>' inside brackets and quotes.
bool skipDoctype(std::string_view &s) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      s.remove_prefix(i + 1);
      return true;
    }
  }
  return false;
}

} // namespace

std::string_view xmlRootName(std::string_view s) {
  if (s.substr(0, 3) == "\xEF\xBB\xBF")
    s.remove_prefix(3);
  for (;;) {
    while (!s.empty() && space(s.front()))
      s.remove_prefix(1);
    if (s.substr(0, 2) == "<?") {
      if (!skipPast(s, "?>"))
        return {};
    } else if (s.substr(0, 4) == "<!--") {
      if (!skipPast(s, "-->"))
        return {};
    } else if (s.substr(0, 9) == "<!DOCTYPE") {
      if (!skipDoctype(s))
        return {};
    } else {
      break;
    }
  }
  if (s.size() < 2 || s[0] != '<' || !nameChar(s[1]))
    return {};
  std::size_t end = 1;
  while (end < s.size() && nameChar(s[end]))
    ++end;
  if (end == s.size())
    return {}; // the name may go on past the head
  std::string_view name = s.substr(1, end - 1);
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace kvrb
