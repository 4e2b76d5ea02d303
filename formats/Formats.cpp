//===- Formats.cpp - the graph formats, by name, extension and first bytes ===//
#include "kvrb/Formats.h"

#include "kvrb/GraphML.h"
#include "kvrb/PluginHost.h"

#include "KvrbReader.h"

#include <algorithm>
#include <cctype>
#include <streambuf>
#include <vector>

namespace kvrb {
namespace {

// ==== .kvrb ================================================================

const char *const KVRB_EXTENSIONS[] = {".kvrb", nullptr};

std::unique_ptr<kvr::Graph> readKvrbFormat(std::istream &in, const kvr::ReadOptions &options) {
  return readKvrb(in, options);
}

void writeKvrbFormat(std::ostream &out, kvr::Graph &g, const WriteSettings &settings) {
  // The plugin gives up when its stream fails; the cause is the stream's.
  if (!exportWithPlugin(g, out, settings.bitmapDir))
    throw WriteError("the plugin could not write it");
}

const Format KVRB_FORMAT = {"kvrb",           ".kvrb",         KVRB_EXTENSIONS, startsLikeKvrb,
                            readKvrbFormat, writeKvrbFormat, true};

// ==== the registry =========================================================

const std::vector<const Format *> FORMATS = {&KVRB_FORMAT, &GRAPHML_FORMAT};

bool endsWithLower(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size())
    return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != suffix[i])
      return false;
  return true;
}

/// A stream's first bytes read ahead, then the rest of it: the head is looked
/// at and still read by the format. Borrows `source`.
class HeadFirst : public std::streambuf {
public:
  explicit HeadFirst(std::streambuf &source) : source_(source), head_(HEAD_SIZE, '\0') {
    head_.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, source.sgetn(head_.data(), HEAD_SIZE))));
    setg(head_.data(), head_.data(), head_.data() + head_.size());
  }
  std::string_view head() const { return head_; }

protected:
  int_type underflow() override {
    if (gptr() < egptr())
      return traits_type::to_int_type(*gptr());
    buffer_.resize(1 << 16);
    const std::streamsize got = source_.sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (got <= 0)
      return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(*gptr());
  }
  std::streamsize xsgetn(char *s, std::streamsize n) override {
    // What is buffered, then large reads straight from the source.
    std::streamsize done = std::min<std::streamsize>(n, egptr() - gptr());
    traits_type::copy(s, gptr(), static_cast<std::size_t>(done));
    gbump(static_cast<int>(done));
    while (done < n) {
      const std::streamsize got = source_.sgetn(s + done, n - done);
      if (got <= 0)
        break;
      done += got;
    }
    return done;
  }

private:
  std::streambuf &source_;
  std::string head_;
  std::vector<char> buffer_; // after the head
};

} // namespace

const std::vector<const Format *> &formats() { return FORMATS; }

const Format *formatNamed(std::string_view name) {
  for (const Format *f : FORMATS)
    if (name == f->name)
      return f;
  return nullptr;
}

const Format *formatOfPath(std::string_view path) {
  for (const Format *f : FORMATS)
    for (const char *const *e = f->extensions; *e != nullptr; ++e)
      if (endsWithLower(path, *e))
        return f;
  return nullptr;
}

const Format *formatOfHead(std::string_view head) {
  for (const Format *f : FORMATS)
    if (f->recognises(head))
      return f;
  return nullptr;
}

std::string formatNames(const char *before) {
  std::string s;
  for (std::size_t i = 0; i < FORMATS.size(); ++i)
    s += std::string(i == 0 ? "" : i + 1 == FORMATS.size() ? " or " : ", ") + before + FORMATS[i]->name;
  return s;
}

std::unique_ptr<kvr::Graph> readRecognised(std::istream &in, const kvr::ReadOptions &options, const Format *&found) {
  HeadFirst buffer(*in.rdbuf());
  found = formatOfHead(buffer.head());
  if (found == nullptr)
    return nullptr;
  std::istream rest(&buffer);
  std::unique_ptr<kvr::Graph> g = found->read(rest, options);
  if (rest.bad())
    in.setstate(std::ios::badbit);
  return g;
}

} // namespace kvrb
