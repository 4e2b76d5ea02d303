//===- compression_fuzz.cpp - libFuzzer target for the compressed streams ===//
//
// Any input whose first bytes show a compression must inflate or be
// refused with a DataError, and give the same bytes, or the same error,
// whether its source hands it out whole or in small pieces (the gzip
// members' boundaries are found in the inflater's bit buffer, so where the
// pieces end matters).
//
//===----------------------------------------------------------------------===//
#include "Error.h"
#include "kvrb/Compression.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/// Hands out its bytes `piece` at a time.
class PieceBuf : public std::streambuf {
public:
  PieceBuf(const std::string &bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

protected:
  int_type underflow() override {
    if (pos_ >= bytes_.size())
      return traits_type::eof();
    const std::size_t n = std::min(piece_, bytes_.size() - pos_);
    char *p = const_cast<char *>(bytes_.data()) + pos_;
    setg(p, p, p + n);
    pos_ += n;
    return traits_type::to_int_type(*gptr());
  }

private:
  const std::string &bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

/// The inflated bytes, or "error: " and the message.
std::string outcome(kvrb::Compression c, const std::string &input, std::size_t piece) {
  PieceBuf source(input, piece);
  kvrb::DecompressingStream in(c, source);
  std::string out;
  char buffer[4096];
  try {
    for (std::streamsize got; (got = in.rdbuf()->sgetn(buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(got));
      if (out.size() > (std::size_t(64) << 20))
        return "large";
    }
  } catch (const kvr::DataError &) {
  }
  try {
    in.finish();
  } catch (const kvr::DataError &e) {
    return std::string("error: ") + e.what();
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const kvrb::Compression c = kvrb::compressionOfHead(input);
  if (c == kvrb::Compression::None)
    return 0;
  const std::string whole = outcome(c, input, size + 1);
  if (whole == "large")
    return 0;
  const std::string pieces = outcome(c, input, 1 + size % 13);
  if (whole != pieces) {
    std::fprintf(stderr, "whole and in pieces differ:\n%s\n---\n%s\n", whole.substr(0, 200).c_str(),
                 pieces.substr(0, 200).c_str());
    std::abort();
  }
  return 0;
}
