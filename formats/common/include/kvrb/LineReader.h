//===- kvrb/LineReader.h - a text document read line by line, in large blocks -*- C++ -*-===//
//
// The line-based formats (edge lists, Pajek) read their input as a stream
// of lines, never whole: the stream is read in blocks of a megabyte or more
// and each line is handed out in place, so a file of any size takes the
// block and the longest line. A UTF-8 byte order mark at the start is
// skipped, a line's "\r\n" ending counts as "\n", and a stream that fails
// before its end is an InputError, never a short document.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_LINEREADER_H
#define KVRB_LINEREADER_H

#include "kvrb/TextInput.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

namespace kvrb {

class LineReader {
public:
  /// Borrows `in` for its lifetime; reads `block` bytes at a time.
  explicit LineReader(std::istream &in, std::size_t block = std::size_t(1) << 20);

  /// The next line, without its ending; valid until the next call. False at
  /// the end of the input. Throws kvr::InputError when the stream fails.
  bool next(std::string_view &line);
  /// The 1-based number of the line last returned.
  std::int64_t lineNumber() const { return line_; }
  /// Bytes of the input read so far, for the read budget.
  std::uint64_t bytesRead() const { return read_; }

private:
  /// Reads more after the unread tail, which moves to the front; false
  /// when the input has ended.
  bool fill();

  std::istream &in_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0; // the unread bytes are buffer_[pos_, end_)
  std::int64_t line_ = 0;
  std::uint64_t read_ = 0;
  bool ended_ = false;
  bool started_ = false; // the byte order mark is looked for once
};

/// The white-space separated words of a line: spaces and tabs part them.
/// Columns count characters, as every text format's messages do
/// (TextDocument::textPlace).
class Words {
public:
  explicit Words(std::string_view line) : line_(line) {}
  /// The next word; false when the line has no more.
  bool next(std::string_view &word) {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t'))
      ++pos_;
    if (pos_ == line_.size())
      return false;
    const std::size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t')
      ++pos_;
    word = line_.substr(start, pos_ - start);
    return true;
  }
  /// The column of a word this gave.
  std::int64_t column(std::string_view word) const {
    return TextDocument::textPlace(line_, static_cast<std::size_t>(word.data() - line_.data())).column();
  }
  /// The column just past the line's end, where a missing word belongs.
  std::int64_t endColumn() const { return TextDocument::textPlace(line_, line_.size()).column(); }
  /// What follows the last word given, from its first non-blank byte.
  std::string_view rest() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t'))
      ++pos_;
    return line_.substr(pos_);
  }

private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

/// Keywords as line formats write them, in any case: whether `text`, in
/// ASCII lower case, is `lower`, starts with it, or holds it.
bool equalsLower(std::string_view text, std::string_view lower);
bool startsLower(std::string_view text, std::string_view lower);
bool containsLower(std::string_view text, std::string_view lower);

} // namespace kvrb

#endif // KVRB_LINEREADER_H
