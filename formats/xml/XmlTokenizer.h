//===- XmlTokenizer.h - one libxml2 parser over a stretch of XML -*- C++ -*-===//
//
// A Tokenizer runs libxml2's push parser over the document, or over a
// stretch of it, and writes the events into batches. A stretch starting
// inside the root is parsed behind a made-up head: the start tags of the
// elements open there, on one line, and the stretch's indentation, so that
// libxml2 sees what it saw at that place of the whole document and places
// every event in the same column. Such a stretch either runs to the end of
// the document or is closed by the end tags of the elements expected open
// at its end; the events of the head and of those end tags are dropped, and
// the end tags check that the stretch really ended there. XmlParser.cpp
// cuts a large document into stretches parsed side by side.
//
// What an event says must not depend on where the input was cut, nor on
// how libxml2 happened to hand text over: text is placed where it starts,
// found from the markup before it; a CDATA section's pieces are told from
// the next section's; and in a document in UTF-8 only XML characters reach
// libxml2, so that the first byte that is not one is named where it stands.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_XML_XMLTOKENIZER_H
#define KVRB_XML_XMLTOKENIZER_H

#include "XmlBatch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlParserCtxt;
struct _xmlError;
struct _xmlEntity;

namespace kvrb {
namespace xmlread {

/// Input bytes given to libxml2 at a time.
constexpr std::size_t CHUNK = 1 << 16;

/// An element open at some place of the document, as its start tag needs
/// writing for libxml2 to stand there again: the name, and the namespace
/// declarations as attribute text (` xmlns:y="..."`).
struct OpenTag {
  std::string qname, declarations;
};
typedef std::vector<OpenTag> OpenTags;

/// Where a Tokenizer's batches go.
class BatchSink {
public:
  virtual ~BatchSink() = default;
  virtual std::unique_ptr<Batch> fresh() = 0;
  /// False: stop, the events are not wanted any more.
  virtual bool take(std::unique_ptr<Batch> b) = 0;
};

class Tokenizer {
public:
  /// `offset`: the document's bytes before the first one fed here.
  /// `track`: keep the open elements, for cutting the document later.
  Tokenizer(BatchSink &sink, std::uint64_t offset, bool track);
  ~Tokenizer();
  Tokenizer(const Tokenizer &) = delete;
  Tokenizer &operator=(const Tokenizer &) = delete;

  /// Before anything else: stand inside the elements `open` (outermost
  /// first), where a line's indentation of `column` - 1 characters ends;
  /// events count that line as `firstLine`.
  void resume(const OpenTags &open, unsigned column, std::int64_t firstLine);
  /// Parses the document's next `n` bytes, the last ones when `last`.
  /// False once it stopped: an error, or the sink wants no more. In a
  /// document in UTF-8, a byte that is not part of an XML character stops it
  /// with an error naming the byte, whatever comes before it in the bytes.
  bool feed(const char *data, std::size_t n, bool last);
  /// After the last feed() of a stretch that is not the document's end:
  /// closes the elements `open`, which must be open there. True when they
  /// were: the stretch ended between tags, inside exactly those elements.
  bool close(const OpenTags &open);
  /// The input failed: the last event says so.
  void readError();
  /// Hands the last batch over.
  void flush();

  /// An error ended the parse; broken(): one in the head or the end tags
  /// made up around the stretch, whose events then mean nothing.
  bool failed() const { return failed_; }
  bool broken() const { return broken_; }
  /// libxml2's line, as the events count it.
  std::int64_t line() const;
  /// Whether the bytes fed so far end between tags, inside the tracked
  /// elements, with only white space left over: a place where the document
  /// may be cut. Only for a tracking Tokenizer of a document in UTF-8, with
  /// no document type declaration, XML 1.0.
  bool cuttable() const;
  const OpenTags &open() const { return open_; }

private:
  /// A place as libxml2 counts it: line (from the parser's line 1), column.
  struct Place {
    long line = 1, column = 1;
  };

  void create();
  void parse(const char *data, std::size_t n, bool terminate);
  /// The document's bytes before libxml2's place.
  std::uint64_t at() const;
  /// libxml2's place, and where the text after the last markup starts.
  Place here() const;
  /// feed() once the encoding is known.
  bool parseBytes(const char *data, std::size_t n, bool last);
  /// feed() of a document libxml2 decodes itself, whose faults it reports
  /// by where its input was cut: the document in pieces of CHUNK bytes,
  /// however its bytes come.
  bool parseAligned(const char *data, std::size_t n, bool last);
  /// The bytes of data[0, n) before the first one that is not part of an
  /// XML character (n when all are), noting that one in bad_.
  std::size_t checkChars(const char *data, std::size_t n, bool last);
  /// The error naming bad_, once libxml2 has what stands before it.
  void badChar();
  /// The place before `to`, in libxml2's decoded text after where it stands.
  Place placeBefore(const unsigned char *to) const;
  /// After the text libxml2 holds decoded.
  Place decodedEnd() const;
  /// The error for bytes libxml2's converter refused in the last parse(),
  /// if it did; `before`: decodedEnd() before that parse.
  void conversionFailed(const Place &before);
  void handOver();
  /// Passes the batch on to the sink, with where it ends.
  void give();

  std::uint32_t span(std::string_view s);
  std::uint32_t qualified(const unsigned char *prefix, const unsigned char *local);
  /// A new event, placed at `where`, else where libxml2 stands.
  void event(Kind kind, bool cdata, std::uint32_t first, std::uint32_t count, const Place *where = nullptr);
  void addText(const unsigned char *s, int len, bool cdata, bool opens, const Place &where);
  void cdataPiece(bool inDocument, const unsigned char *s, int len);
  void error(const std::string &message, bool positioned, long line = 0, long column = 0);
  void failParse(const _xmlError &err, bool undefined, bool inDocument);

  static Tokenizer &of(void *ctx);
  static void onStart(void *ctx, const unsigned char *local, const unsigned char *prefix, const unsigned char *,
                      int namespaces, const unsigned char **declared, int attributes, int,
                      const unsigned char **atts);
  static void onEnd(void *ctx, const unsigned char *, const unsigned char *, const unsigned char *);
  static void onText(void *ctx, const unsigned char *s, int len);
  static void onCdata(void *ctx, const unsigned char *s, int len);
  static void onComment(void *ctx, const unsigned char *);
  static void onInstruction(void *ctx, const unsigned char *, const unsigned char *);
  static void onInternalSubset(void *ctx, const unsigned char *name, const unsigned char *externalId,
                               const unsigned char *systemId);
  static void onEntityDecl(void *ctx, const unsigned char *name, int type, const unsigned char *publicId,
                           const unsigned char *systemId, unsigned char *content);
  static _xmlEntity *onGetEntity(void *ctx, const unsigned char *name);
  static void onMessage(void *ctx, const char *, ...);

  BatchSink &sink_;
  _xmlParserCtxt *ctxt_ = nullptr; // made at the first bytes; owns its document
  std::unique_ptr<Batch> batch_;
  std::uint64_t offset_ = 0, fed_ = 0; // consumed: offset_ + fed_
  std::size_t headBytes_ = 0;          // of the made-up head, before the document's bytes
  std::uint64_t batchFrom_ = 0;        // libxml2's bytes parsed, the head's too, at the batch's base
  std::int64_t lineBase_ = 0;
  bool failed_ = false;  // an Error event is the last one, or broken_
  bool broken_ = false;  // the made-up head or end tags did not parse as such
  bool stopped_ = false; // the sink wants no more
  bool sawDoctype_ = false;
  // Around a stretch: the head's start tags still to drop, whether text is
  // still the head's indentation, and the end tags made up at its end.
  std::size_t headStarts_ = 0;
  bool headText_ = false;
  bool closing_ = false;
  std::size_t closingEnds_ = 0; // end tags of the closing still to come
  bool track_ = false;
  OpenTags open_; // with track_: the elements open, outermost first

  /// Where text after the last markup (a tag, comment, instruction, CDATA
  /// section) would start: libxml2 says where it stands only after text.
  Place textAt_;
  /// The document's bytes before the end of the last CDATA piece handed
  /// over (the next piece of its section starts there), and where that
  /// section starts.
  std::uint64_t cdataEnd_ = UINT64_MAX;
  Place cdataAt_;

  /// Whether the bytes are looked at before libxml2 gets them: in UTF-8,
  /// which the first bytes tell (undecided_ until they came).
  bool checking_ = false, undecided_ = true;
  std::string start_; // while undecided_: the bytes fed so far
  std::string held_;  // for parseAligned(): the bytes after the last whole piece
  /// A character begun in the last bytes fed: its bytes so far.
  unsigned char begun_[4] = {};
  std::size_t begunBytes_ = 0;
  /// The first byte that is not part of an XML character: where (the
  /// document's bytes before it), its value, and whether a well-formed
  /// sequence that is no XML character (a control, U+FFFE, U+FFFF) starts there.
  struct Bad {
    std::uint64_t at = 0;
    std::uint32_t value = 0;
    bool decoded = false;
  } bad_;

  /// A name the batch holds at text[at, at + length]; valid while `batch`
  /// is the count of batches begun, i.e. only in the batch that wrote it.
  struct NameSlot {
    const unsigned char *prefix = nullptr, *local = nullptr;
    std::uint64_t batch = 0;
    std::uint32_t at = 0, length = 0;
  };
  /// Direct-mapped by the name's pointers; 64 slots hold every name of a
  /// usual GraphML document, and a collision only costs a copy.
  static constexpr unsigned NAME_BITS = 6;
  std::array<NameSlot, std::size_t(1) << NAME_BITS> names_{};
  std::uint64_t batches_ = 1; // batches begun; slots of 0 hold nothing
};

/// libxml2's parser state made once per process, before any thread parses.
void initLibxml();

} // namespace xmlread
} // namespace kvrb

#endif // KVRB_XML_XMLTOKENIZER_H
