//===- XmlText.h - host strings to XML text and back ------------*- C++ -*-===//
//
// Host strings are bytes; XML carries Unicode text without most control
// characters. These convert, refusing what XML cannot carry instead of
// changing it.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_XMLTEXT_H
#define KVRB_GRAPHML_XMLTEXT_H

#include <QString>
#include <QXmlStreamWriter>

#include <functional>
#include <string>

namespace kvrb {

/// `s` as a QString. Throws GraphMLError naming `what()` when `s` is not
/// UTF-8 or holds a character XML 1.0 cannot carry (controls other than tab,
/// line feed and carriage return).
QString toXmlText(const std::string &s, const std::function<std::string()> &what);

/// Writes `text` as character data. A carriage return goes out as a
/// character reference, since XML readers turn a literal one into a line
/// feed.
void writeXmlText(QXmlStreamWriter &xml, const QString &text);

/// `s` without the spaces, tabs and line breaks around it.
std::string trimmedText(const std::string &s);

} // namespace kvrb

#endif // KVRB_GRAPHML_XMLTEXT_H
