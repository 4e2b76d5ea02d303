//===- Printable.h - text from files made safe for a terminal ---*- C++ -*-===//
//
// Names in a graph file (property, attribute and type names, string values)
// and paths can hold any byte. Everything kvrb prints for people goes
// through printable(), so that no control character from a file (an escape
// sequence, a carriage return that overwrites the line, a C1 control such as
// U+009B, which some terminals take for ESC [) reaches the terminal.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_PRINTABLE_H
#define KVRB_TOOLS_PRINTABLE_H

#include <string>
#include <string_view>

namespace kvrbtool {

/// `s` with C0 controls and DEL as \xNN, C1 controls as \u00NN, and bytes
/// that are not UTF-8 as \xNN; every other character as it is.
/// "a\x1b[31m" -> "a\x1B[31m", "tab\there" -> "tab\x09here".
std::string printable(std::string_view s);

} // namespace kvrbtool

#endif // KVRB_TOOLS_PRINTABLE_H
