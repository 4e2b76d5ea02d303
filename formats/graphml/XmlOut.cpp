//===- XmlOut.cpp - buffered XML output with checked escaping -------------===//
#include "XmlOut.h"
#include "kvrb/Utf8.h"

#include "kvrb/GraphML.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace kvrb {
namespace {

/// What one byte needs: 0 copy as it is, 1 escape in text and attributes,
/// 2 escape in attributes only, 3 a control XML cannot carry, 4 the lead of a
/// multi-byte sequence (or a stray continuation byte, caught there).
constexpr std::array<std::uint8_t, 256> byteClasses() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c)
    t[c] = 3;
  t['\t'] = 2;
  t['\n'] = 2;
  t['\r'] = 1;
  t['<'] = 1;
  t['>'] = 1;
  t['&'] = 1;
  t['"'] = 2;
  for (int c = 0x80; c < 0x100; ++c)
    t[c] = 4;
  return t;
}
constexpr std::array<std::uint8_t, 256> BYTE_CLASS = byteClasses();

[[noreturn]] void refuseChar(const WhatFn &what, std::uint32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(cp));
  throw GraphMLError(what() + " holds the character U+" + hex + ", which XML cannot carry");
}

/// Appends through `append(const char *, std::size_t)`.
template <typename Append> void escape(Append append, std::string_view s, Escape mode, const WhatFn &what) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const std::size_t n = s.size();
  std::size_t run = 0; // start of the bytes not yet copied
  for (std::size_t i = 0; i < n;) {
    std::uint8_t c = BYTE_CLASS[p[i]];
    if (c == 0 || (c == 1 && mode == Escape::None) || (c == 2 && mode != Escape::Attribute)) {
      ++i;
      continue;
    }
    if (c == 4) {
      std::uint32_t cp = 0;
      std::size_t len = utf8Sequence(p + i, n - i, cp);
      if (len == 0)
        throw GraphMLError(what() + " is not UTF-8 text");
      if (cp == 0xFFFE || cp == 0xFFFF)
        refuseChar(what, cp);
      i += len;
      continue;
    }
    if (c == 3)
      refuseChar(what, p[i]);
    append(s.data() + run, i - run);
    std::string_view ref;
    switch (p[i]) {
    case '<':
      ref = "&lt;";
      break;
    case '>':
      ref = "&gt;";
      break;
    case '&':
      ref = "&amp;";
      break;
    case '"':
      ref = "&quot;";
      break;
    case '\t':
      ref = "&#9;";
      break;
    case '\n':
      ref = "&#10;";
      break;
    default:
      ref = "&#13;";
      break;
    }
    append(ref.data(), ref.size());
    run = ++i;
  }
  append(s.data() + run, n - run);
}

/// The shortest form of `v` into `buf` (32 bytes); returns its end.
char *doubleText(char *buf, double v) {
  if (std::isnan(v))
    return std::copy_n("NaN", 3, buf);
  if (std::isinf(v))
    return v < 0 ? std::copy_n("-INF", 4, buf) : std::copy_n("INF", 3, buf);
  // 24 bytes hold the longest shortest form, e.g. -2.2250738585072014e-308.
  std::to_chars_result r = std::to_chars(buf, buf + 32, v);
  assert(r.ec == std::errc() && "32 bytes hold any double");
  return r.ptr;
}

struct FreeExpat {
  void operator()(XML_ParserStruct *p) const { XML_ParserFree(p); }
};
typedef std::unique_ptr<XML_ParserStruct, FreeExpat> Expat;

Expat makeExpat(XML_Parser p) {
  if (p == nullptr)
    throw std::bad_alloc();
  return Expat(p);
}

/// Feeds `s` to `parser`, the document's end when `last`; false at an error.
bool parse(XML_Parser parser, std::string_view s, bool last) {
  // XML_Parse takes an int length: 1 GiB pieces.
  constexpr std::size_t PIECE = std::size_t(1) << 30;
  std::size_t at = 0;
  do {
    std::size_t n = std::min(PIECE, s.size() - at);
    bool end = last && at + n == s.size();
    if (XML_Parse(parser, s.data() + at, static_cast<int>(n), end ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
      return false;
    at += n;
  } while (at < s.size());
  return true;
}

} // namespace

void appendEscaped(std::string &out, std::string_view s, Escape mode, const WhatFn &what) {
  escape([&out](const char *p, std::size_t n) { out.append(p, n); }, s, mode, what);
}

namespace {

/// Whether `s` is a qualified name: a prefix, or two apart by one colon.
bool isQualifiedName(std::string_view s) {
  std::size_t colon = s.find(':');
  return colon == std::string_view::npos ? isPrefix(s) : isPrefix(s.substr(0, colon)) && isPrefix(s.substr(colon + 1));
}

} // namespace

bool isXmlContent(std::string_view s) {
  // Text alone needs no parser.
  if (s.find_first_of("<&") == std::string_view::npos)
    return true;
  Expat parser = makeExpat(XML_ParserCreate("UTF-8"));
  // Names are looked at as namespaces have them; what their prefixes stand
  // for is declared around the content, not in it.
  XML_SetUserData(parser.get(), parser.get());
  XML_SetStartElementHandler(parser.get(), [](void *data, const XML_Char *name, const XML_Char **atts) {
    bool ok = isQualifiedName(name);
    for (const XML_Char **a = atts; ok && *a != nullptr; a += 2)
      ok = isQualifiedName(*a);
    if (!ok)
      XML_StopParser(static_cast<XML_Parser>(data), XML_FALSE);
  });
  // Inside an element of its own, as in <data>; expat reads the pieces as
  // one document.
  return parse(parser.get(), "<c>", false) && parse(parser.get(), s, false) && parse(parser.get(), "</c>", true);
}

std::string xmlFault(std::string_view doc) {
  // Expat refuses a namespace name holding its separator; no attribute
  // value can hold U+0001.
  Expat parser = makeExpat(XML_ParserCreateNS(nullptr, '\x01'));
  if (parse(parser.get(), doc, true))
    return std::string();
  return "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1) + ": " +
         XML_ErrorString(XML_GetErrorCode(parser.get()));
}

namespace {

/// Whether expat takes `s`, of name characters and UTF-8 alone, as a name.
/// libxml2 reads names by XML 1.0's fifth edition, which takes characters
/// (U+FEFF, say) that the older edition expat and many readers keep to
/// does not; so a name read from a document goes out only where both take
/// it.
bool expatTakesName(std::string_view s) {
  Expat parser = makeExpat(XML_ParserCreate("UTF-8"));
  return parse(parser.get(), "<" + std::string(s) + "/>", true);
}

} // namespace

bool isPrefix(std::string_view s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  bool ascii = true;
  for (std::size_t i = 0; i < s.size();) {
    if (p[i] >= 0x80) {
      std::uint32_t cp = 0;
      std::size_t len = utf8Sequence(p + i, s.size() - i, cp);
      if (len == 0)
        return false;
      i += len;
      ascii = false;
      continue;
    }
    const bool letter = std::isalpha(p[i]) || p[i] == '_';
    if (!letter && (i == 0 || !(std::isdigit(p[i]) || p[i] == '-' || p[i] == '.')))
      return false;
    ++i;
  }
  return !s.empty() && (ascii || expatTakesName(s));
}

namespace {

/// Whether `s`, an attribute value as it stands between its quotes, reads
/// as one: no '<', and each '&' a reference to a predefined entity or to a
/// character XML has.
bool isValueText(std::string_view s) {
  if (s.find('<') != std::string_view::npos)
    return false;
  for (std::size_t amp = s.find('&'); amp != std::string_view::npos; amp = s.find('&', amp + 1)) {
    std::size_t end = s.find(';', amp);
    if (end == std::string_view::npos)
      return false;
    std::string_view ref = s.substr(amp + 1, end - amp - 1);
    if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos")
      continue;
    if (ref.size() < 2 || ref[0] != '#')
      return false;
    const bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    std::uint32_t cp = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
      return false;
    const bool xmlChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!xmlChar)
      return false;
  }
  return true;
}

} // namespace

bool isAttributeText(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::vector<std::string_view> names;
  std::size_t i = 0;
  while (true) {
    std::size_t before = i;
    while (i < s.size() && space(s[i]))
      ++i;
    if (i == s.size())
      return true;
    if (before == i && i != 0)
      return false; // attributes are apart by white space
    const std::size_t nameStart = i;
    while (i < s.size() && !space(s[i]) && s[i] != '=')
      ++i;
    const std::string_view name = s.substr(nameStart, i - nameStart);
    if (!isQualifiedName(name) || std::find(names.begin(), names.end(), name) != names.end())
      return false;
    names.push_back(name);
    while (i < s.size() && space(s[i]))
      ++i;
    if (i == s.size() || s[i++] != '=')
      return false;
    while (i < s.size() && space(s[i]))
      ++i;
    if (i == s.size() || (s[i] != '"' && s[i] != '\''))
      return false;
    const char quote = s[i++];
    std::size_t end = s.find(quote, i);
    if (end == std::string_view::npos || !isValueText(s.substr(i, end - i)))
      return false;
    i = end + 1;
  }
}

void appendDouble(std::string &out, double v) {
  char buf[32];
  out.append(buf, doubleText(buf, v));
}

XmlOut::XmlOut(std::ostream &os) : os_(os), buf_(new char[CAPACITY]) {}

void XmlOut::put(std::string_view s, Escape mode, const WhatFn &what) {
  escape([this](const char *p, std::size_t n) { raw(std::string_view(p, n)); }, s, mode, what);
}

void XmlOut::content(std::string_view s, const WhatFn &what) {
  put(s, Escape::None, what); // the characters first: their message names them
  if (!isXmlContent(s))
    throw GraphMLError(what() + " is not well-formed XML content");
}

void XmlOut::rawLong(std::string_view s) {
  drain();
  if (s.size() <= CAPACITY) {
    std::memcpy(buf_.get(), s.data(), s.size());
    used_ = s.size();
    return;
  }
  os_.write(s.data(), static_cast<std::streamsize>(s.size()));
  if (!os_)
    throw GraphMLError("the document could not be written");
}

void XmlOut::attribute(std::string_view name, std::string_view value, const WhatFn &what) {
  raw(" ");
  raw(name);
  raw("=\"");
  put(value, Escape::Attribute, what);
  raw("\"");
}

void XmlOut::integer(std::int64_t v) {
  char buf[24];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  assert(r.ec == std::errc() && "24 bytes hold any 64-bit integer");
  raw(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void XmlOut::number(double v) {
  char buf[32];
  raw(std::string_view(buf, static_cast<std::size_t>(doubleText(buf, v) - buf)));
}

void XmlOut::indent(std::size_t depth) {
  // A line break and MAX_INDENT levels of two spaces.
  static const std::string LINE = "\n" + std::string(2 * MAX_INDENT, ' ');
  raw(std::string_view(LINE).substr(0, 1 + 2 * std::min(depth, MAX_INDENT)));
  maybeDrain();
}

void XmlOut::drain() {
  os_.write(buf_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
  if (!os_)
    throw GraphMLError("the document could not be written");
}

void XmlOut::flush() {
  drain();
  os_.flush();
  if (!os_)
    throw GraphMLError("the document could not be written");
}

} // namespace kvrb
