//===- TextInput.cpp - a text document read whole, and its places ---------===//
#include "kvrb/TextInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kvrb {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

TextDocument::TextDocument(std::unique_ptr<char[]> bytes, std::size_t size)
    : bytes_(std::move(bytes)), size_(size),
      start_(std::string_view(bytes_.get(), size_).substr(0, 3) == BYTE_ORDER_MARK ? 3 : 0) {
  std::memset(bytes_.get() + size_, 0, PADDING);
}

kvr::Where TextDocument::textPlace(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::int64_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  std::int64_t column = 1;
  for (std::size_t i = lineStart; i < offset; ++i)
    column += continuationByte(text[i]) ? 0 : 1;
  return kvr::Where::atLine(line, column);
}

namespace {

/// The bytes left in a stream that can tell (a file), else 0: the room to
/// make at once, so a large file is not copied again at each doubling.
std::size_t bytesLeft(std::istream &in) {
  std::streambuf *buf = in.rdbuf();
  if (buf == nullptr || !in.good())
    return 0;
  try {
    const std::streampos here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1))
      return 0;
    const std::streampos end = buf->pubseekoff(0, std::ios::end, std::ios::in);
    buf->pubseekpos(here, std::ios::in);
    return end > here ? static_cast<std::size_t>(end - here) : 0;
  } catch (...) {
    return 0; // a buffer that throws is read as any other, and fails there
  }
}

} // namespace

std::size_t readBytes(std::istream &in, char *into, std::size_t room) {
  // A stream whose exceptions() hold badbit lets its buffer's exception
  // through; it means the same as badbit.
  try {
    in.read(into, static_cast<std::streamsize>(room));
  } catch (...) {
    throw kvr::InputError("the input could not be read");
  }
  if (in.bad())
    throw kvr::InputError("the input could not be read");
  return static_cast<std::size_t>(in.gcount());
}

TextDocument readTextDocument(std::istream &in, kvr::ReadBudget &budget) {
  // Not zeroed: each byte is written by the read before it is looked at.
  std::size_t size = 0;
  // One more than a file's size, so that its end is seen in the first read.
  std::size_t room = std::max(std::size_t(1) << 16, bytesLeft(in) + 1);
  std::unique_ptr<char[]> bytes(new char[room + TextDocument::PADDING]);
  for (;;) {
    const std::size_t got = readBytes(in, bytes.get() + size, room - size);
    const bool full = size + got == room;
    size += got;
    budget.read(size);
    if (!full)
      break;
    room += std::min(size, std::size_t(1) << 26); // doubling, by at most 64 MB
    std::unique_ptr<char[]> grown(new char[room + TextDocument::PADDING]);
    std::memcpy(grown.get(), bytes.get(), size);
    bytes = std::move(grown);
  }
  return TextDocument(std::move(bytes), size);
}

} // namespace kvrb
