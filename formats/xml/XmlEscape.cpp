//===- XmlEscape.cpp - text as it stands in the reader's XML --------------===//
#include "XmlEscape.h"

namespace kvrb {

void appendEscaped(std::string &out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += attribute ? "&quot;" : "\"";
      break;
    case '\r':
      out += "&#13;"; // a literal one would come back as a line feed
      break;
    case '\t':
      out += attribute ? "&#9;" : "\t";
      break;
    case '\n':
      out += attribute ? "&#10;" : "\n";
      break;
    default:
      out += c;
    }
  }
}

void appendAttribute(std::string &out, std::string_view qname, std::string_view value) {
  if (!out.empty())
    out += ' ';
  out += qname;
  out += "=\"";
  appendEscaped(out, value, true);
  out += '"';
}

} // namespace kvrb
