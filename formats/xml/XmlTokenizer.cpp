//===- XmlTokenizer.cpp - one libxml2 parser over a stretch of XML --------===//
//
// Names go over as written (prefix:local) and namespace declarations as
// attributes; the handler's thread resolves them, so libxml2's own namespace
// complaints are not errors here. Entities are replaced by their text, so
// the handler sees plain text; the entity callbacks keep everything outside
// the document out: no external subset is loaded, an external entity is
// refused where it is used, and a parameter entity where it is declared.
//
//===----------------------------------------------------------------------===//
#include "XmlTokenizer.h"

#include "kvrb/Utf8.h"
#include "XmlEscape.h"
#include "XmlSpace.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace kvrb {
namespace xmlread {

namespace {

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string_view text(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

/// The text of libxml2's error `code` in our words.
std::string describe(int code) {
  switch (code) {
  case XML_ERR_NO_MEMORY:
    return "out of memory while reading the document";
  case XML_ERR_DOCUMENT_EMPTY:
    return "the document holds no root element";
  case XML_ERR_TAG_NOT_FINISHED:
    return "the document ends before this element is closed";
  case XML_ERR_TAG_NAME_MISMATCH:
    return "this end tag does not match the element it closes";
  case XML_ERR_ATTRIBUTE_REDEFINED:
    return "an attribute is given twice in one tag";
  case XML_ERR_DOCUMENT_END:
  case XML_ERR_EXTRA_CONTENT:
    return "there is more after the root element, which must come last";
  case XML_ERR_PEREF_AT_EOF:
  case XML_ERR_PEREF_IN_PROLOG:
  case XML_ERR_PEREF_IN_EPILOG:
  case XML_ERR_PEREF_IN_INT_SUBSET:
  case XML_ERR_PEREF_NO_NAME:
  case XML_ERR_PEREF_SEMICOL_MISSING:
  case XML_ERR_ENTITY_PE_INTERNAL:
    return "parameter entities are not supported";
  case XML_ERR_ENTITY_LOOP:
    return "an entity refers to itself, or the entities expand to far more text than the document holds";
  case XML_ERR_INVALID_CHARREF:
  case XML_ERR_INVALID_DEC_CHARREF:
  case XML_ERR_INVALID_HEX_CHARREF:
    return "this character reference names a character XML does not allow";
  case XML_ERR_UNPARSED_ENTITY:
    return "an unparsed (binary) entity cannot stand in text";
  case XML_ERR_ENTITY_IS_EXTERNAL:
    return "an attribute value refers to an external entity, which is never read";
  case XML_ERR_RESERVED_XML_NAME:
    return "the XML declaration may only stand at the very start of the document";
  case XML_ERR_UNKNOWN_ENCODING:
  case XML_ERR_UNSUPPORTED_ENCODING:
  case XML_ERR_ENCODING_NAME:
    return "the document's encoding is not supported";
  case XML_ERR_CDATA_NOT_FINISHED:
    return "a CDATA section is not closed before the document ends";
  case XML_ERR_XMLDECL_NOT_STARTED:
  case XML_ERR_XMLDECL_NOT_FINISHED:
  case XML_ERR_VERSION_MISSING:
    return "the XML declaration is malformed";
  case XML_ERR_PUBID_REQUIRED:
    return "the document type lacks its public identifier";
  case XML_ERR_STRING_NOT_CLOSED:
  case XML_ERR_LITERAL_NOT_FINISHED:
    return "a quoted value is not closed";
  default:
    return "the document is not well-formed XML here";
  }
}

std::uint32_t narrow(long v) {
  if (v <= 0)
    return 1;
  return static_cast<unsigned long>(v) >= std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(v);
}

/// The message for a character XML refuses: `value` a byte that is not
/// part of a character, or (decoded) a character.
std::string refusedChar(std::uint32_t value, bool decoded) {
  char hex[16];
  if (decoded && value >= 0x80) {
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(value));
    return std::string("the character ") + hex + " is not allowed in XML";
  }
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(value));
  if (decoded)
    return std::string("the control character ") + hex + " is not allowed in XML";
  return std::string("the byte ") + hex + " is not part of a valid character of the document's encoding";
}

bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x80; }

constexpr std::uint64_t HIGH = 0x8080808080808080ull;

/// The high bit of each byte of `v` that is zero, exactly (no borrows).
inline std::uint64_t zeroBytes(std::uint64_t v) {
  const std::uint64_t LOW = 0x7F7F7F7F7F7F7F7Full;
  return ~(((v & LOW) + LOW) | v | LOW);
}

/// Bytes held to find the end of an XML declaration; a longer one is
/// libxml2's to refuse.
constexpr std::size_t MAX_DECLARATION = 1024;

/// Whether the document starting with `s` is in UTF-8, as libxml2 reads
/// it: no other encoding's first bytes, and an XML declaration, if any,
/// naming UTF-8 or none. Unknown (false, `known` false) while `s` may be
/// too short to tell, unless it is all there is.
bool inUtf8(std::string_view s, bool all, bool &known) {
  known = true;
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0)
    s.remove_prefix(3);
  if (s.size() < 6 && !all) {
    known = false;
    return false;
  }
  if (s.substr(0, 4).find('\0') != std::string_view::npos || (!s.empty() && (s[0] == '\xFE' || s[0] == '\xFF')) ||
      s.compare(0, 4, "\x4C\x6F\xA7\x94") == 0)
    return false;
  if (s.compare(0, 5, "<?xml") != 0 || s.size() < 6 || !xmlSpace(s[5]))
    return true;
  // No '>' stands inside a declaration: the first ends it.
  std::size_t gt = s.find('>');
  if (gt == std::string_view::npos) {
    known = all || s.size() >= MAX_DECLARATION;
    return false; // libxml2 tells what is wrong with it
  }
  std::string_view decl = s.substr(0, gt);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos)
    return true;
  at += 8;
  while (at < decl.size() && (xmlSpace(decl[at]) || decl[at] == '='))
    ++at;
  if (at == decl.size())
    return false;
  std::size_t end = decl.find(decl[at], at + 1);
  std::string name(decl.substr(at + 1, end == std::string_view::npos ? 0 : end - at - 1));
  for (char &c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "UTF-8" || name == "UTF8";
}

void onGeneric(void *, const char *, ...) {}

/// Characters of UTF-8 text (bytes other than continuation bytes).
long characters(const xmlChar *from, const xmlChar *to) {
  long n = 0;
  for (const xmlChar *p = from; p < to; ++p)
    n += (*p & 0xC0) != 0x80;
  return n;
}

} // namespace

void initLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

Tokenizer::Tokenizer(BatchSink &sink, std::uint64_t offset, bool track)
    : sink_(sink), batch_(sink.fresh()), offset_(offset), track_(track) {
  batch_->base = offset;
}

Tokenizer::~Tokenizer() {
  if (ctxt_ != nullptr) {
    xmlFreeDoc(ctxt_->myDoc); // only the internal subset's entities
    ctxt_->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt_);
  }
}

void Tokenizer::create() {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = xmlSAX2StartDocument; // a document to hold the internal subset
  sax.internalSubset = onInternalSubset;
  sax.entityDecl = onEntityDecl;
  sax.getEntity = onGetEntity;
  sax.startElementNs = onStart;
  sax.endElementNs = onEnd;
  sax.characters = onText;
  sax.ignorableWhitespace = onText;
  sax.cdataBlock = onCdata;
  sax.comment = onComment;
  sax.processingInstruction = onInstruction;
  sax.warning = onMessage;
  sax.error = onMessage;
  sax.fatalError = onMessage;
  // What libxml2 says without a parser at hand (a conversion from the
  // document's encoding failing) goes to this thread's generic handler,
  // by default standard error; the parse fails and says it in our words.
  xmlSetGenericErrorFunc(nullptr, onGeneric);
  ctxt_ = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (ctxt_ == nullptr)
    throw std::bad_alloc();
  ctxt_->_private = this;
  xmlCtxtUseOptions(ctxt_, XML_PARSE_NOENT | XML_PARSE_NONET);
}

void Tokenizer::parse(const char *data, std::size_t n, bool terminate) {
  if (ctxt_ == nullptr)
    create();
  const bool converting = !checking_;
  if (converting && terminate && n != 0) {
    // Bytes the converter refuses are named before libxml2, told the input
    // ends, parses what stands before them as cut short.
    parse(data, n, false);
    if (failed_)
      return;
    n = 0;
  }
  Place before;
  if (converting) {
    before = decodedEnd();
    xmlResetLastError();
  }
  int status = xmlParseChunk(ctxt_, data, static_cast<int>(n), terminate ? 1 : 0);
  if (converting && !failed_)
    conversionFailed(before);
  if (!failed_ && status != 0)
    error(describe(status), true);
  // Converted text is libxml2's to check.
  if (checking_ && ctxt_->input != nullptr && ctxt_->input->buf != nullptr && ctxt_->input->buf->encoder != nullptr)
    checking_ = false;
}

/// The bytes libxml2 has parsed, the made-up head's included.
inline std::uint64_t parsedBytes(const xmlParserCtxt *ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr)
    return 0;
  const xmlParserInput &in = *ctxt->input;
  return in.consumed + static_cast<std::uint64_t>(in.cur - in.base);
}

inline Tokenizer::Place Tokenizer::here() const {
  const xmlParserInput *in = ctxt_ != nullptr ? ctxt_->input : nullptr;
  return in != nullptr ? Place{in->line, in->col} : Place{};
}

std::uint64_t Tokenizer::at() const {
  std::uint64_t parsed = parsedBytes(ctxt_);
  return offset_ + (parsed > headBytes_ ? parsed - headBytes_ : 0);
}



void Tokenizer::resume(const OpenTags &open, unsigned column, std::int64_t firstLine) {
  assert(ctxt_ == nullptr && !open.empty() && column >= 1 && "a fresh Tokenizer resumes inside the root");
  std::string head;
  for (const OpenTag &t : open)
    head += "<" + t.qname + t.declarations + ">";
  head += '\n';
  head.append(column - 1, ' ');
  headStarts_ = open.size();
  headText_ = true;
  headBytes_ = head.size();
  batchFrom_ = headBytes_;
  // Only a document in UTF-8 is cut.
  checking_ = true;
  undecided_ = false;
  if (track_)
    open_ = open;
  // The stretch's first line is the head's second.
  lineBase_ = firstLine - 2;
  parse(head.data(), head.size(), false);
  if (headStarts_ != 0)
    broken_ = failed_ = true;
}

bool Tokenizer::feed(const char *data, std::size_t n, bool last) {
  if (undecided_) {
    // The first bytes wait until they tell the encoding, however the
    // input comes.
    start_.append(data, n);
    bool known = false;
    checking_ = inUtf8(start_, last, known);
    if (!known)
      return !failed_ && !stopped_;
    undecided_ = false;
    const std::string start = std::move(start_);
    return checking_ ? parseBytes(start.data(), start.size(), last) : parseAligned(start.data(), start.size(), last);
  }
  return checking_ ? parseBytes(data, n, last) : parseAligned(data, n, last);
}

bool Tokenizer::parseAligned(const char *data, std::size_t n, bool last) {
  held_.append(data, n);
  const std::size_t whole = last ? held_.size() : held_.size() / CHUNK * CHUNK;
  if (whole == 0 && !last)
    return !failed_ && !stopped_;
  const bool going = parseBytes(held_.data(), whole, last);
  held_.erase(0, whole);
  return going;
}

bool Tokenizer::parseBytes(const char *data, std::size_t n, bool last) {
  do {
    if (failed_ || stopped_)
      return false;
    std::size_t piece = n < CHUNK ? n : CHUNK;
    bool end = last && piece == n;
    std::size_t good = checking_ ? checkChars(data, piece, end) : piece;
    parse(data, good, end && good == piece);
    fed_ += good;
    if (good != piece) {
      badChar();
      return false;
    }
    data += piece;
    n -= piece;
    // A batch's events count their bytes from its base in 32 bits.
    if (batch_->text.size() >= BATCH_BYTES || batch_->events.size() >= BATCH_BYTES / 8 ||
        parsedBytes(ctxt_) - batchFrom_ >= (std::uint64_t(1) << 31))
      handOver();
  } while (n != 0);
  return !failed_ && !stopped_;
}

std::size_t Tokenizer::checkChars(const char *data, std::size_t n, bool last) {
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  const std::uint64_t start = offset_ + fed_;
  std::size_t i = 0;
  auto refuse = [this](std::uint64_t at, std::uint32_t value, bool decoded) {
    bad_ = {at, value, decoded};
  };
  // A character begun in the bytes before.
  if (begunBytes_ != 0) {
    const std::uint64_t lead = start - begunBytes_;
    while (i < n && utf8Begun(begun_, begunBytes_))
      begun_[begunBytes_++] = p[i++];
    std::uint32_t cp = 0;
    if (utf8Sequence(begun_, begunBytes_, cp) != begunBytes_) {
      if (utf8Begun(begun_, begunBytes_) && !last)
        return n; // still begun: all of it went into begun_
      refuse(lead, begun_[0], false);
      return 0;
    }
    begunBytes_ = 0;
    if (cp == 0xFFFE || cp == 0xFFFF) {
      refuse(lead, cp, true);
      return 0;
    }
  }
  while (i < n) {
    // Eight bytes at a time while they are ASCII, with no controls but
    // tab, line feed and carriage return.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & HIGH) != 0)
        break;
      // With no byte past 0x7F nothing carries between bytes.
      const std::uint64_t controls = ~(w + 0x6060606060606060ull) & HIGH;
      if (controls != 0 && (controls & ~(zeroBytes(w ^ 0x0909090909090909ull) | zeroBytes(w ^ 0x0A0A0A0A0A0A0A0Aull) |
                                         zeroBytes(w ^ 0x0D0D0D0D0D0D0D0Dull))) != 0)
        break;
      i += 8;
    }
    if (i == n)
      break;
    const unsigned char c = p[i];
    if (plainByte(c) || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (c < 0x80) {
      refuse(start + i, c, true);
      return i;
    }
    std::uint32_t cp = 0;
    std::size_t len = utf8Sequence(p + i, n - i, cp);
    if (len == 0) {
      if (!last && utf8Begun(p + i, n - i)) {
        begunBytes_ = n - i;
        std::memcpy(begun_, p + i, begunBytes_);
        return n;
      }
      refuse(start + i, c, false);
      return i;
    }
    if (cp == 0xFFFE || cp == 0xFFFF) {
      refuse(start + i, cp, true);
      return i;
    }
    i += len;
  }
  return n;
}

Tokenizer::Place Tokenizer::placeBefore(const xmlChar *to) const {
  const xmlParserInput *in = ctxt_->input;
  Place p{in->line, in->col};
  for (const xmlChar *c = in->cur; c < to; ++c)
    p.line += *c == '\n';
  const xmlChar *lineStart = to;
  while (lineStart > in->base && lineStart[-1] != '\n')
    --lineStart;
  p.column = lineStart > in->base ? characters(lineStart, to) + 1 : in->col + characters(in->cur, to);
  return p;
}

Tokenizer::Place Tokenizer::decodedEnd() const {
  const xmlParserInput *in = ctxt_->input;
  return in != nullptr && in->cur != nullptr ? placeBefore(in->end) : here();
}

void Tokenizer::conversionFailed(const Place &before) {
  const xmlError *err = xmlGetLastError();
  if (err == nullptr || !((err->domain == XML_FROM_I18N && err->code == XML_I18N_CONV_FAILED) ||
                          (err->domain == XML_FROM_IO && err->code == XML_IO_ENCODER)))
    return;
  // The converter stops at the first bytes it refuses; a parser it stopped
  // has dropped its text, which ended where it stood before.
  const xmlParserInput *in = ctxt_->input;
  const bool halted = ctxt_->instate == XML_PARSER_EOF;
  const Place at = halted ? before : decodedEnd();
  std::string encoding = "the document's encoding";
  if (in != nullptr && in->buf != nullptr && in->buf->encoder != nullptr && in->buf->encoder->name != nullptr)
    encoding = std::string(in->buf->encoder->name) + ", " + encoding;
  error("the bytes here are no characters of " + encoding, true, at.line, at.column);
}

void Tokenizer::badChar() {
  if (ctxt_ == nullptr)
    create();
  // libxml2 may have waited for more before parsing what it was given (a
  // start tag with no '>' in the last piece, say); an error there comes first.
  parse(nullptr, 0, false);
  if (failed_)
    return;
  const xmlParserInput *in = ctxt_->input;
  Place p;
  if (in != nullptr) {
    // libxml2 stands before the character, with what it has not parsed
    // yet up to it, and the line's start, unless long gone, before that.
    const std::uint64_t parsed = at();
    p = placeBefore(in->cur +
                    (bad_.at > parsed ? std::min<std::uint64_t>(bad_.at - parsed, in->end - in->cur) : 0));
  }
  error(refusedChar(bad_.value, bad_.decoded), true, p.line, p.column);
}

bool Tokenizer::close(const OpenTags &open) {
  if (failed_ || stopped_)
    return false;
  std::string tail;
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    tail += "</" + it->qname + ">";
  closing_ = true;
  closingEnds_ = open.size();
  parse(tail.data(), tail.size(), false);
  if (!failed_)
    parse(nullptr, 0, true);
  if (closingEnds_ != 0)
    broken_ = failed_ = true;
  return !failed_;
}

void Tokenizer::readError() { error("the input could not be read", false); }

void Tokenizer::give() {
  batch_->lineBase = lineBase_;
  if (!sink_.take(std::move(batch_)))
    stopped_ = true;
}

void Tokenizer::handOver() {
  give();
  batch_ = sink_.fresh();
  batchFrom_ = std::max(parsedBytes(ctxt_), headBytes_);
  batch_->base = offset_ + batchFrom_ - headBytes_;
  ++batches_;
}

void Tokenizer::flush() {
  if (batch_ != nullptr && !stopped_)
    give();
  batch_.reset();
}

std::int64_t Tokenizer::line() const {
  return (ctxt_ != nullptr && ctxt_->input != nullptr ? ctxt_->input->line : 1) + lineBase_;
}

bool Tokenizer::cuttable() const {
  if (!track_ || failed_ || stopped_ || sawDoctype_ || ctxt_ == nullptr || open_.empty() || headStarts_ != 0)
    return false;
  const xmlParserCtxt &c = *ctxt_;
  if (c.instate != XML_PARSER_CONTENT || c.inputNr != 1 || c.input == nullptr || c.input->buf == nullptr ||
      c.input->buf->encoder != nullptr || c.charset != XML_CHAR_ENCODING_UTF8 ||
      static_cast<std::size_t>(c.nameNr) != open_.size())
    return false;
  if (c.version != nullptr && text(c.version) != "1.0")
    return false;
  // What libxml2 holds back is text waiting for the next tag; only white
  // space, which cannot be wrong, ends the stretch safely.
  for (const xmlChar *p = c.input->cur; p < c.input->end; ++p)
    if (!xmlSpace(static_cast<char>(*p)))
      return false;
  return true;
}

Tokenizer &Tokenizer::of(void *ctx) {
  return *static_cast<Tokenizer *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

std::uint32_t Tokenizer::span(std::string_view s) {
  Batch &b = *batch_;
  b.spans.emplace_back(static_cast<std::uint32_t>(b.text.size()), static_cast<std::uint32_t>(s.size()));
  b.text.append(s);
  return static_cast<std::uint32_t>(b.spans.size() - 1);
}

void Tokenizer::event(Kind kind, bool cdata, std::uint32_t first, std::uint32_t count, const Place *where) {
  // Only the document's own events come here, so libxml2 is past the head.
  const xmlParserInput &in = *ctxt_->input;
  const std::uint64_t parsed = in.consumed + static_cast<std::uint64_t>(in.cur - in.base);
  const Place p = where != nullptr ? *where : Place{in.line, in.col};
  batch_->events.push_back({kind, cdata, false, true, first, count, narrow(p.line), narrow(p.column),
                            static_cast<std::uint32_t>(parsed - batchFrom_)});
}

/// The document's error: the last event; nothing after it is parsed. In
/// the made-up head or end tags it only marks the stretch as broken.
void Tokenizer::error(const std::string &message, bool positioned, long line, long column) {
  if (failed_)
    return;
  failed_ = true;
  if (headStarts_ != 0 || closing_) {
    broken_ = true;
  } else {
    std::uint32_t first = static_cast<std::uint32_t>(batch_->text.size());
    batch_->text.append(message);
    batch_->events.push_back({Kind::Error, false, false, positioned, first, static_cast<std::uint32_t>(message.size()),
                              0, 0, static_cast<std::uint32_t>(std::max(parsedBytes(ctxt_), batchFrom_) - batchFrom_)});
    if (positioned) {
      Event &ev = batch_->events.back();
      ev.line = narrow(here().line);
      ev.column = narrow(here().column);
      if (line > 0) {
        ev.line = narrow(line);
        ev.column = narrow(column);
      }
    }
  }
  if (ctxt_ != nullptr)
    xmlStopParser(ctxt_);
}

/// `prefix:local`, or `local` without a prefix, as one span. libxml2
/// hands names over as strings of its dictionary, one pointer per
/// distinct name for the parser's life, so a name the batch already holds
/// is found by its pointers and not copied again: a GraphML document
/// repeats a handful of names (node, edge, data, id, key...) millions of times.
std::uint32_t Tokenizer::qualified(const xmlChar *prefix, const xmlChar *local) {
  Batch &b = *batch_;
  // Fibonacci hashing: the top bits of the product mix every bit of the
  // pointers, which lie a few bytes apart in the dictionary's pool.
  std::uint64_t h = (reinterpret_cast<std::uintptr_t>(local) + 31 * reinterpret_cast<std::uintptr_t>(prefix)) *
                    0x9E3779B97F4A7C15ull;
  NameSlot &slot = names_[h >> (64 - NAME_BITS)];
  if (slot.batch == batches_ && slot.local == local && slot.prefix == prefix) {
    b.spans.emplace_back(slot.at, slot.length);
    return static_cast<std::uint32_t>(b.spans.size() - 1);
  }
  std::uint32_t at = static_cast<std::uint32_t>(b.text.size());
  if (prefix != nullptr) {
    b.text.append(text(prefix));
    b.text.append(':');
  }
  b.text.append(text(local));
  std::uint32_t length = static_cast<std::uint32_t>(b.text.size() - at);
  slot = {prefix, local, batches_, at, length};
  b.spans.emplace_back(at, length);
  return static_cast<std::uint32_t>(b.spans.size() - 1);
}

/// libxml2 gives the namespace declarations apart from the attributes;
/// they go first, as `xmlns` / `xmlns:p` attributes.
void Tokenizer::onStart(void *ctx, const xmlChar *local, const xmlChar *prefix, const xmlChar *, int namespaces,
                        const xmlChar **declared, int attributes, int, const xmlChar **atts) {
  Tokenizer &t = of(ctx);
  if (t.headStarts_ != 0) {
    --t.headStarts_;
    return;
  }
  if (t.closing_) {
    t.broken_ = true;
    return;
  }
  t.headText_ = false;
  std::uint32_t first = t.qualified(prefix, local);
  std::uint32_t count = 1;
  static const xmlChar XMLNS[] = "xmlns";
  for (int i = 0; i < namespaces; ++i, count += 2) {
    t.qualified(declared[2 * i] != nullptr ? XMLNS : nullptr, declared[2 * i] != nullptr ? declared[2 * i] : XMLNS);
    t.span(declared[2 * i + 1] != nullptr ? text(declared[2 * i + 1]) : std::string_view());
  }
  // Five pointers an attribute: local name, prefix, namespace, value, its end.
  for (int i = 0; i < attributes; ++i, count += 2) {
    const xmlChar **a = atts + 5 * i;
    t.qualified(a[1], a[0]);
    t.span(std::string_view(reinterpret_cast<const char *>(a[3]), static_cast<std::size_t>(a[4] - a[3])));
  }
  t.event(Kind::Start, false, first, count);
  // libxml2 stands on the tag's '>', or on the '/' of "/>", whose end
  // follows at once.
  t.textAt_ = t.here();
  if (ctx == t.ctxt_ && t.ctxt_->input != nullptr && *t.ctxt_->input->cur == '>')
    ++t.textAt_.column;
  if (t.track_) {
    OpenTag tag;
    tag.qname = std::string(t.batch_->span(first));
    for (int i = 0; i < namespaces; ++i) {
      tag.declarations += declared[2 * i] != nullptr ? " xmlns:" + std::string(text(declared[2 * i])) : " xmlns";
      tag.declarations += "=\"";
      appendEscaped(tag.declarations,
                         declared[2 * i + 1] != nullptr ? text(declared[2 * i + 1]) : std::string_view(), true);
      tag.declarations += '"';
    }
    t.open_.push_back(std::move(tag));
  }
}

void Tokenizer::onEnd(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) {
  Tokenizer &t = of(ctx);
  if (t.headStarts_ != 0) {
    t.broken_ = true;
    return;
  }
  if (t.closing_) {
    if (t.closingEnds_ == 0)
      t.broken_ = true;
    else
      --t.closingEnds_;
    return;
  }
  t.headText_ = false;
  t.event(Kind::End, false, 0, 0);
  t.textAt_ = t.here(); // past the end tag
  if (t.track_ && !t.open_.empty())
    t.open_.pop_back();
}

/// libxml2 reports text in pieces (a few hundred bytes apart, say); one
/// event takes the pieces that follow each other, placed at `where`.
void Tokenizer::addText(const xmlChar *s, int len, bool cdata, bool opens, const Place &where) {
  if (headText_)
    return; // the head's line break and indentation
  Batch &b = *batch_;
  std::string_view chars(reinterpret_cast<const char *>(s), static_cast<std::size_t>(len));
  if (!b.events.empty() && b.events.back().kind == Kind::Text && b.events.back().cdata == cdata && !opens) {
    b.events.back().count += static_cast<std::uint32_t>(chars.size());
    b.text.append(chars);
    return;
  }
  std::uint32_t first = static_cast<std::uint32_t>(b.text.size());
  b.text.append(chars);
  event(Kind::Text, cdata, first, static_cast<std::uint32_t>(chars.size()), &where);
  b.events.back().opens = opens;
}

void Tokenizer::onText(void *ctx, const xmlChar *s, int len) {
  Tokenizer &t = of(ctx);
  t.addText(s, len, false, false, t.textAt_);
}

void Tokenizer::onCdata(void *ctx, const xmlChar *s, int len) {
  Tokenizer &t = of(ctx);
  t.cdataPiece(ctx == t.ctxt_, s, len);
}

/// In the document, libxml2 hands a CDATA section over from where it
/// stands: in pieces while its end has not come, each piece starting where
/// the one before ended, so a piece anywhere else starts a section. (An
/// entity's text hands each section over whole.)
void Tokenizer::cdataPiece(bool inDocument, const xmlChar *s, int len) {
  const xmlParserInput *in = ctxt_->input;
  if (!inDocument || in == nullptr)
    return addText(s, len, true, true, here());
  const std::uint64_t from = at();
  const bool opens = from != cdataEnd_;
  if (opens)
    cdataAt_ = {in->line, in->col - 9}; // "<![CDATA[" stands before
  cdataEnd_ = from + static_cast<std::uint64_t>(len);
  // Text after the section, should it end here, starts past "]]>".
  const xmlChar *end = in->cur + len;
  textAt_ = here();
  const xmlChar *lastBreak = nullptr;
  for (const xmlChar *p = in->cur; p < end; ++p) {
    if (*p == '\n') {
      ++textAt_.line;
      lastBreak = p;
    }
  }
  textAt_.column = lastBreak != nullptr ? characters(lastBreak + 1, end) + 1 : textAt_.column + characters(in->cur, end);
  textAt_.column += 3;
  addText(s, len, true, opens, cdataAt_);
}

void Tokenizer::onComment(void *ctx, const xmlChar *) {
  Tokenizer &t = of(ctx);
  t.textAt_ = t.here();
}

void Tokenizer::onInstruction(void *ctx, const xmlChar *, const xmlChar *) {
  Tokenizer &t = of(ctx);
  t.textAt_ = t.here();
}

void Tokenizer::onInternalSubset(void *ctx, const xmlChar *name, const xmlChar *externalId,
                                 const xmlChar *systemId) {
  of(ctx).sawDoctype_ = true;
  xmlSAX2InternalSubset(ctx, name, externalId, systemId);
}

void Tokenizer::onEntityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId,
                             const xmlChar *systemId, xmlChar *content) {
  if (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY)
    return of(ctx).error("parameter entities are not supported", true);
  xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
}

xmlEntityPtr Tokenizer::onGetEntity(void *ctx, const xmlChar *name) {
  xmlEntityPtr ent = xmlSAX2GetEntity(ctx, name);
  if (ent == nullptr || ent->etype == XML_INTERNAL_GENERAL_ENTITY || ent->etype == XML_INTERNAL_PREDEFINED_ENTITY)
    return ent;
  std::string sys = ent->SystemID != nullptr ? std::string(text(ent->SystemID)) : std::string();
  of(ctx).error("the entity " + quoted(text(name)) + " stands for " + quoted(sys) +
                    ", outside the document; nothing outside the document is read",
                true);
  return nullptr;
}

/// Every message of the parser; what it says in our words is in the
/// context's last error, which libxml2 fills before it calls here.
void Tokenizer::onMessage(void *ctx, const char *, ...) {
  const xmlError &err = static_cast<xmlParserCtxtPtr>(ctx)->lastError;
  bool undefined = err.code == XML_ERR_UNDECLARED_ENTITY || err.code == XML_WAR_UNDECLARED_ENTITY;
  if ((err.level < XML_ERR_ERROR && !undefined) || err.domain == XML_FROM_NAMESPACE)
    return; // a warning, such as an unknown XML version, or an undeclared prefix
  // Entity text is parsed in a context of its own, whose places are
  // in that text: the document's place is the reference.
  Tokenizer &t = of(ctx);
  t.failParse(err, undefined, ctx == t.ctxt_);
}

void Tokenizer::failParse(const xmlError &err, bool undefined, bool inDocument) {
  long line = inDocument ? err.line : 0, column = inDocument ? err.int2 : 0;
  if (undefined) {
    if (err.str1 != nullptr)
      return error("the entity " + quoted(text(reinterpret_cast<const xmlChar *>(err.str1))) +
                       " is not defined in the document",
                   true, line, column);
    return error("an entity reference names no entity the document defines", true, line, column);
  }
  if (err.code == XML_ERR_INVALID_CHAR || err.code == XML_ERR_INVALID_ENCODING) {
    // The parser stands on the character it refused.
    const xmlParserInput *in = ctxt_->input;
    if (in != nullptr && in->cur != nullptr && in->cur < in->end) {
      unsigned char c = *in->cur;
      if (c >= 0x80)
        return error(refusedChar(c, false), true, line, column);
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return error(refusedChar(c, true), true, line, column);
    }
  }
  // At the end of the input libxml2 names an unclosed CDATA section, or
  // element, as more content after the root, placed where it stopped
  // handing the section over: the section's start is its own or, when
  // none of it came, 9 columns before libxml2.
  const bool atEnd = err.code == XML_ERR_DOCUMENT_END || err.code == XML_ERR_EXTRA_CONTENT;
  if (atEnd && ctxt_->instate == XML_PARSER_CDATA_SECTION) {
    const Place start = at() == cdataEnd_ ? cdataAt_ : Place{here().line, here().column - 9};
    return error(describe(XML_ERR_CDATA_NOT_FINISHED), true, start.line, start.column);
  }
  if (err.code == XML_ERR_DOCUMENT_END && ctxt_->nameNr > 0)
    return error("the document ends before its root element is closed", true, line, column);
  // An input that ends before any element (empty, or a prolog alone) is
  // named the same way too.
  if (err.code == XML_ERR_DOCUMENT_END && ctxt_->instate != XML_PARSER_EPILOG)
    return error(describe(XML_ERR_DOCUMENT_EMPTY), true, line, column);
  error(describe(err.code), true, line, column);
}

} // namespace xmlread
} // namespace kvrb
