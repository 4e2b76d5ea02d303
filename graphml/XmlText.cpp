//===- XmlText.cpp - host strings to XML text and back --------------------===//
#include "XmlText.h"

#include "kvrb/GraphML.h"

#include <QStringDecoder>

namespace kvrb {
namespace {

// Sees one UTF-16 unit at a time, so each half of a surrogate pair passes.
bool xmlChar(char16_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

// `what` is called only on failure, so callers pay nothing to build the description for good text.
QString toXmlText(const std::string &s, const std::function<std::string()> &what) {
  // Stateless makes a sequence cut off at the end an error instead of input held for a later call.
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoding happens on conversion to QString, so hasError() must be asked afterwards.
  QString q = decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
  if (decode.hasError())
    throw GraphMLError(what() + " is not UTF-8 text");
  for (QChar c : q) {
    // U+FFFE and U+FFFF are not XML characters either; surrogate pairs are.
    if (!xmlChar(c.unicode()) || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
      throw GraphMLError(what() + " holds the character U+" +
                         QString::number(c.unicode(), 16).rightJustified(4, '0').toUpper().toStdString() +
                         ", which XML cannot carry");
  }
  return q;
}

void writeXmlText(QXmlStreamWriter &xml, const QString &text) {
  qsizetype from = 0;
  // For "a\r\rb": writes "a", a reference, a second reference with no empty run between, then "b"
  // after the loop.
  for (qsizetype cr = text.indexOf('\r'); cr >= 0; cr = text.indexOf('\r', from)) {
    if (cr > from)
      xml.writeCharacters(text.mid(from, cr - from));
    xml.writeEntityReference("#13");
    from = cr + 1;
  }
  if (from < text.size())
    xml.writeCharacters(text.mid(from));
}

std::string trimmedText(const std::string &s) {
  const char *space = " \t\r\n";
  std::size_t b = s.find_first_not_of(space);
  if (b == std::string::npos)
    return std::string();
  // For " ab ", b is 1 and the last kept index 2, giving length 2.
  return s.substr(b, s.find_last_not_of(space) - b + 1);
}

} // namespace kvrb
