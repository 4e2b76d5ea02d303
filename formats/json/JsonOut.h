//===- JsonOut.h - JSON text written through a buffer -----------*- C++ -*-===//
#ifndef KVRB_JSON_OUT_H
#define KVRB_JSON_OUT_H

#include "kvrb/Format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kvrb {
namespace json {

/// Text gathered and written to a borrowed stream a megabyte at a time; a
/// stream that fails is a WriteError.
class Out {
public:
  explicit Out(std::ostream &os) : os_(os) { buf_.reserve(CHUNK + 4096); }
  ~Out() = default;
  Out(const Out &) = delete;
  Out &operator=(const Out &) = delete;

  void put(char c) {
    buf_ += c;
    if (buf_.size() >= CHUNK)
      flush();
  }
  void put(std::string_view s) {
    buf_.append(s.data(), s.size());
    if (buf_.size() >= CHUNK)
      flush();
  }
  void integer(std::int64_t v) {
    char b[24];
    put(std::string_view(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b)));
  }
  /// The shortest text that reads back as `v`, with a point or an exponent
  /// so that it reads back as a number with a fraction. False for NaN and
  /// the infinities, which JSON has no text for.
  bool number(double v) { return real(v); }
  bool number(float v) { return real(v); }
  /// `s` quoted and escaped; false, writing nothing, for text that is not
  /// UTF-8, which JSON cannot carry.
  bool string(std::string_view s);
  void flush() {
    os_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    buf_.clear();
    if (!os_)
      throw WriteError("the output could not be written");
  }

private:
  static constexpr std::size_t CHUNK = std::size_t(1) << 20;
  template <typename F> bool real(F v) {
    if (!std::isfinite(v))
      return false;
    char b[40];
    char *end = std::to_chars(b, b + sizeof b, v).ptr;
    bool fraction = false;
    for (char *p = b; p < end; ++p)
      fraction |= *p == '.' || *p == 'e';
    if (!fraction) {
      *end++ = '.';
      *end++ = '0';
    }
    put(std::string_view(b, static_cast<std::size_t>(end - b)));
    return true;
  }

  std::ostream &os_;
  std::string buf_;
};

} // namespace json
} // namespace kvrb

#endif // KVRB_JSON_OUT_H
