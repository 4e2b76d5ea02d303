//===- LineReader.cpp - a text document read line by line, in large blocks ===//
#include "kvrb/LineReader.h"

#include "Error.h"

#include <fast_float/fast_float.h>

#include <cassert>
#include <cctype>
#include <cstring>
#include <limits>

namespace kvrb {

LineReader::LineReader(std::istream &in, std::size_t block) : in_(in), buffer_(block) {
  assert(block > 0 && "a block holds bytes");
}

bool LineReader::fill() {
  if (ended_)
    return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buffer_.size())
    buffer_.resize(buffer_.size() * 2); // a line longer than the block
  in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
  const std::size_t got = static_cast<std::size_t>(in_.gcount());
  if (in_.bad())
    throw kvr::InputError("the input could not be read");
  end_ += got;
  read_ += got;
  if (got == 0 || in_.eof())
    ended_ = true;
  return got > 0;
}

bool LineReader::next(std::string_view &line) {
  if (!started_) {
    started_ = true;
    while (end_ - pos_ < 3 && fill()) {
    }
    if (end_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0)
      pos_ += 3;
  }
  std::size_t searched = pos_;
  for (;;) {
    const char *from = buffer_.data() + searched;
    const void *nl = std::memchr(from, '\n', end_ - searched);
    if (nl != nullptr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(nl) - buffer_.data());
      std::size_t stop = at;
      if (stop > pos_ && buffer_[stop - 1] == '\r')
        --stop;
      line = std::string_view(buffer_.data() + pos_, stop - pos_);
      pos_ = at + 1;
      ++line_;
      return true;
    }
    const std::size_t seen = end_ - pos_;
    if (!fill()) {
      if (pos_ == end_)
        return false;
      std::size_t stop = end_;
      if (buffer_[stop - 1] == '\r')
        --stop;
      line = std::string_view(buffer_.data() + pos_, stop - pos_);
      pos_ = end_;
      ++line_;
      return true;
    }
    searched = pos_ + seen;
  }
}

bool parseInteger(std::string_view word, std::int64_t &v) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+'))
    negative = word[i++] == '-';
  if (i == word.size())
    return false;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                       : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  for (; i < word.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(word[i]) - '0';
    if (digit > 9 || magnitude > (limit - digit) / 10)
      return false;
    magnitude = magnitude * 10 + digit;
  }
  v = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool canonicalInteger(std::string_view word, std::int64_t &v) {
  if (word.empty() || word[0] == '+')
    return false;
  const std::size_t digits = word[0] == '-' ? 1 : 0;
  if (word.size() > digits + 1 && word[digits] == '0')
    return false;
  if (digits == 1 && word == "-0")
    return false;
  return parseInteger(word, v);
}

bool parseDouble(std::string_view word, double &v) {
  const char *b = word.data(), *e = word.data() + word.size();
  if (b != e && *b == '+' && b + 1 != e && b[1] != '-')
    ++b; // fast_float takes a '-' only
  double parsed = 0;
  const fast_float::from_chars_result r = fast_float::from_chars(b, e, parsed);
  if (r.ec != std::errc() || r.ptr != e || b == e)
    return false;
  v = parsed;
  return true;
}

bool startsLower(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size())
    return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i])
      return false;
  return true;
}

bool equalsLower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && startsLower(text, lower);
}

bool containsLower(std::string_view text, std::string_view lower) {
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i)
    if (startsLower(text.substr(i), lower))
      return true;
  return false;
}

} // namespace kvrb
