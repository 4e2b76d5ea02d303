//===- PajekWords.h - the words of a Pajek line --------------------*- C++ -*-===//
//
// Words are apart by spaces and tabs; a word in double quotes may hold
// them (Pajek has no escape: a label holds no quote).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PAJEK_WORDS_H
#define KVRB_PAJEK_WORDS_H

#include "kvrb/TextInput.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvrb {
namespace pajek {

struct Word {
  std::string_view text; // without the quotes
  std::size_t at = 0;    // its first byte in the line, a quote included
  bool quoted = false;
};

class PajekWords {
public:
  explicit PajekWords(std::string_view line) : line_(line) {}
  /// The next word; false at the line's end. An unclosed quote runs to the
  /// end of the line and sets `open`.
  bool next(Word &w) {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t'))
      ++pos_;
    if (pos_ == line_.size())
      return false;
    w.at = pos_;
    w.quoted = line_[pos_] == '"';
    if (w.quoted) {
      const std::size_t close = line_.find('"', pos_ + 1);
      open = close == std::string_view::npos;
      const std::size_t end = open ? line_.size() : close;
      w.text = line_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = open ? end : end + 1;
      return true;
    }
    const std::size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t')
      ++pos_;
    w.text = line_.substr(start, pos_ - start);
    return true;
  }
  /// The 1-based column (in characters) of byte `at`.
  std::int64_t column(std::size_t at) const { return TextDocument::textPlace(line_, at).column(); }
  std::int64_t endColumn() const { return column(line_.size()); }

  bool open = false;

private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

} // namespace pajek
} // namespace kvrb

#endif // KVRB_PAJEK_WORDS_H
