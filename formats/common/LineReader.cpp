//===- LineReader.cpp - a text document read line by line, in large blocks ===//
#include "kvrb/LineReader.h"

#include "Error.h"

#include <cassert>
#include <cctype>
#include <cstring>

namespace kvrb {

LineReader::LineReader(std::istream &in, std::size_t block) : in_(in), buffer_(block) {
  assert(block > 0 && "a block holds bytes");
}

// Moves the unread bytes to the front of the buffer and reads behind them. This overwrites or
// reallocates what earlier lines point into, so a view from next() holds until the following call.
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
  // A short read at the end of input sets the stream's fail and eof bits, which is normal; the bad
  // bit alone means a fault.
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
    // A read may bring fewer than three bytes, so it goes on until a byte order mark could be
    // whole or the input ends.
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
    // Kept as a count, not a position, because fill() shifts the bytes. The search then resumes
    // after those already scanned, so a long line is not scanned anew with each block.
    const std::size_t seen = end_ - pos_;
    if (!fill()) {
      // Bytes left without a newline form the last line; a document ending in a newline gives no
      // empty line after it.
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

// Folds `text` alone, so `lower` must be in lower case already.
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

// An empty `lower` is found in any text, the empty one included.
bool containsLower(std::string_view text, std::string_view lower) {
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i)
    if (startsLower(text.substr(i), lower))
      return true;
  return false;
}

} // namespace kvrb
