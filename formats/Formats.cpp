//===- Formats.cpp - the graph formats, by name, extension and first bytes ===//
#include "kvrb/Formats.h"

#include "kvrb/Compression.h"
#include "kvrb/Csv.h"
#include "kvrb/Dot.h"
#include "kvrb/EdgeList.h"
#include "kvrb/Gexf.h"
#include "kvrb/GML.h"
#include "kvrb/GraphML.h"
#include "kvrb/Json.h"
#include "kvrb/Pajek.h"
#include "kvrb/PluginHost.h"

#include "KvrbReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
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

// Formats recognised by less come later: a plain edge list is any lines of
// words and numbers. The JSON dialects named alone recognise nothing.
const std::vector<const Format *> FORMATS = {
    &KVRB_FORMAT,       &GRAPHML_FORMAT, &GEXF_FORMAT, &GML_FORMAT, &DOT_FORMAT, &PAJEK_FORMAT,    &JSON_FORMAT, &NODE_LINK_FORMAT, &D3_FORMAT,
    &CYTOSCAPE_FORMAT,  &GRAPHOLOGY_FORMAT, &CSV_FORMAT, &MTX_FORMAT, &KONECT_FORMAT, &SNAP_FORMAT,     &EDGELIST_FORMAT};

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


/// Reads `in` in `format`, or (null) in the format its first bytes show,
/// through the compression its first bytes show, if any. `found` gets the
/// format; null (and only the head read) when none recognises the head.
std::unique_ptr<kvr::Graph> readThrough(std::istream &in, const kvr::ReadOptions &options, const Format *format,
                                        const Format *&found) {
  std::optional<HeadFirst> head;
  try {
    head.emplace(*in.rdbuf());
  } catch (const kvr::DataError &) {
    throw;
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    // The source failed (a read error), as a reader would see it.
    in.setstate(std::ios::badbit);
    throw kvr::InputError("the input cannot be read");
  }
  HeadFirst &buffer = *head;
  const Compression compression = compressionOfHead(buffer.head());
  if (compression == Compression::None) {
    found = format != nullptr ? format : formatOfHead(buffer.head());
    if (found == nullptr)
      return nullptr;
    std::istream rest(&buffer);
    std::unique_ptr<kvr::Graph> g = found->read(rest, options);
    if (rest.bad())
      in.setstate(std::ios::badbit);
    return g;
  }
  DecompressingStream inflated(compression, buffer);
  // What ended the data early; a failed source leaves `in` bad, as a
  // reader of it would.
  auto check = [&in, &inflated](bool drain) {
    try {
      if (drain)
        inflated.finish();
      else
        inflated.checkRead();
    } catch (const kvr::InputError &) {
      in.setstate(std::ios::badbit);
      throw;
    }
  };
  std::unique_ptr<kvr::Graph> g;
  try {
    HeadFirst inner(*inflated.rdbuf());
    found = format != nullptr ? format : formatOfHead(inner.head());
    if (found == nullptr) {
      check(false);
      return nullptr;
    }
    std::istream rest(&inner);
    g = found->read(rest, options);
  } catch (...) {
    // A reader that saw its input end early or fail is told why.
    check(false);
    throw;
  }
  check(true);
  return g;
}


} // namespace

const std::vector<const Format *> &formats() { return FORMATS; }

const Format *formatNamed(std::string_view name) {
  for (const Format *f : FORMATS)
    if (name == f->name)
      return f;
  return nullptr;
}

const Format *formatOfPath(std::string_view path) {
  compressionOfPath(path, &path);
  for (const Format *f : FORMATS)
    for (const char *const *e = f->extensions; *e != nullptr; ++e)
      if (hasExtension(path, *e))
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

bool DocumentFiles::any() const {
  for (const std::string &c : companions)
    if (!c.empty())
      return true;
  return false;
}

namespace {

bool isDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string inFolder(const std::string &path, const Format &format) {
  return path + (path.back() == '/' ? "" : "/") + format.companions->inFolder;
}

} // namespace

DocumentFiles documentFiles(const Format &format, const std::string &path,
                            const std::vector<std::pair<std::string, std::string>> &given) {
  assert(format.companions != nullptr && "a format of several files");
  DocumentFiles files;
  files.main = isDirectory(path) ? inFolder(path, format) : path;
  for (const char *const *role = format.companions->roles; *role != nullptr; ++role) {
    std::string p;
    for (const auto &[r, file] : given)
      if (r == *role)
        p = file;
    if (p.empty() && isFile(format.companions->beside(files.main, *role)))
      p = format.companions->beside(files.main, *role);
    files.companions.push_back(p);
  }
  return files;
}

const Format *formatOfFolder(const std::string &path) {
  if (!isDirectory(path))
    return nullptr;
  for (const Format *f : FORMATS)
    if (f->companions != nullptr && isFile(inFolder(path, *f)))
      return f;
  return nullptr;
}

namespace {

/// A file of a document, opened: its text, inflated where its first bytes
/// say it is compressed.
class DocumentFile {
public:
  explicit DocumentFile(const std::string &path) : file_(path, std::ios::binary) {
    if (!file_)
      throw kvr::InputError("cannot open " + path + ": " + std::strerror(errno));
    head_ = std::make_unique<HeadFirst>(*file_.rdbuf());
    const Compression c = compressionOfHead(head_->head());
    if (c != Compression::None)
      inflated_ = std::make_unique<DecompressingStream>(c, *head_);
    else
      plain_ = std::make_unique<std::istream>(head_.get());
  }
  std::istream &text() { return inflated_ ? static_cast<std::istream &>(*inflated_) : *plain_; }
  /// What ended compressed data early, if anything did.
  void finish() {
    if (inflated_)
      inflated_->finish();
  }

private:
  std::ifstream file_;
  std::unique_ptr<HeadFirst> head_;
  std::unique_ptr<DecompressingStream> inflated_;
  std::unique_ptr<std::istream> plain_;
};

} // namespace

std::unique_ptr<kvr::Graph> readDocument(const Format &format, const DocumentFiles &files,
                                         const kvr::ReadOptions &options) {
  DocumentFile main(files.main);
  std::vector<std::unique_ptr<DocumentFile>> opened;
  std::vector<std::istream *> streams;
  for (const std::string &p : files.companions) {
    streams.push_back(nullptr);
    if (p.empty())
      continue;
    opened.push_back(std::make_unique<DocumentFile>(p));
    streams.back() = &opened.back()->text();
  }
  std::unique_ptr<kvr::Graph> g;
  auto finishAll = [&] {
    main.finish();
    for (std::size_t i = 0, k = 0; i < files.companions.size(); ++i)
      if (!files.companions[i].empty()) {
        try {
          opened[k++]->finish();
        } catch (const kvr::FormatError &e) {
          throw CompanionError(i, e.where(), e.message());
        }
      }
  };
  try {
    g = format.companions->read(main.text(), streams.data(), options);
  } catch (...) {
    // A reader that saw its input end early is told why.
    finishAll();
    throw;
  }
  finishAll();
  return g;
}

void writeDocument(const Format &format, std::ostream &main, const std::vector<std::ostream *> &companions,
                   const std::vector<Compression> &compressions, kvr::Graph &g, const WriteSettings &settings) {
  assert(format.companions != nullptr && compressions.size() == companions.size() + 1 && "a file each");
  std::vector<std::unique_ptr<CompressingStream>> deflating;
  auto through = [&](std::ostream &out, Compression c) -> std::ostream & {
    if (c == Compression::None)
      return out;
    deflating.push_back(std::make_unique<CompressingStream>(c, *out.rdbuf()));
    return *deflating.back();
  };
  std::ostream &first = through(main, compressions[0]);
  std::vector<std::ostream *> streams;
  for (std::size_t i = 0; i < companions.size(); ++i)
    streams.push_back(&through(*companions[i], compressions[i + 1]));
  format.companions->write(first, streams.data(), g, settings);
  for (const auto &d : deflating)
    d->finish();
}

std::unique_ptr<kvr::Graph> readRecognised(std::istream &in, const kvr::ReadOptions &options, const Format *&found) {
  return readThrough(in, options, nullptr, found);
}

std::unique_ptr<kvr::Graph> readAs(std::istream &in, const kvr::ReadOptions &options, const Format &format) {
  const Format *found = nullptr;
  return readThrough(in, options, &format, found);
}

void writeAs(std::ostream &out, const Format &format, Compression compression, kvr::Graph &g,
             const WriteSettings &settings) {
  if (compression == Compression::None) {
    format.write(out, g, settings);
    return;
  }
  CompressingStream deflated(compression, *out.rdbuf());
  if (format.needsPlugin) {
    // The plugin positions its stream to patch counts: it writes to memory,
    // which holds less than the graph it is written from.
    std::stringstream scratch;
    format.write(scratch, g, settings);
    if (!(deflated << scratch.rdbuf()))
      throw WriteError("the output failed");
  } else {
    format.write(deflated, g, settings);
  }
  try {
    deflated.finish();
  } catch (const WriteError &) {
    out.setstate(std::ios::badbit);
    throw;
  }
}

} // namespace kvrb
