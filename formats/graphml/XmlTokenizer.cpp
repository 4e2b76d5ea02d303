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

#include "XmlEscape.h"
#include "XmlSpace.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <cassert>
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

} // namespace

void initLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

Tokenizer::Tokenizer(BatchSink &sink, std::uint64_t offset, bool track)
    : sink_(sink), batch_(sink.fresh()), offset_(offset), track_(track) {}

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
  sax.warning = onMessage;
  sax.error = onMessage;
  sax.fatalError = onMessage;
  ctxt_ = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (ctxt_ == nullptr)
    throw std::bad_alloc();
  ctxt_->_private = this;
  xmlCtxtUseOptions(ctxt_, XML_PARSE_NOENT | XML_PARSE_NONET);
}

void Tokenizer::parse(const char *data, std::size_t n, bool terminate) {
  if (ctxt_ == nullptr)
    create();
  int status = xmlParseChunk(ctxt_, data, static_cast<int>(n), terminate ? 1 : 0);
  if (!failed_ && status != 0)
    error(describe(status), true);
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
  if (track_)
    open_ = open;
  // The stretch's first line is the head's second.
  lineBase_ = firstLine - 2;
  parse(head.data(), head.size(), false);
  if (headStarts_ != 0)
    broken_ = failed_ = true;
}

bool Tokenizer::feed(const char *data, std::size_t n, bool last) {
  do {
    if (failed_ || stopped_)
      return false;
    std::size_t piece = n < CHUNK ? n : CHUNK;
    bool end = last && piece == n;
    parse(data, piece, end);
    fed_ += piece;
    data += piece;
    n -= piece;
    if (batch_->text.size() >= BATCH_BYTES || batch_->events.size() >= BATCH_BYTES / 8)
      handOver();
  } while (n != 0);
  return !failed_ && !stopped_;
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
  batch_->consumed = offset_ + fed_;
  batch_->lineBase = lineBase_;
  if (!sink_.take(std::move(batch_)))
    stopped_ = true;
}

void Tokenizer::handOver() {
  give();
  batch_ = sink_.fresh();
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

void Tokenizer::place(Event &ev) const {
  ev.line = narrow(ctxt_->input != nullptr ? ctxt_->input->line : 1);
  ev.column = narrow(ctxt_->input != nullptr ? ctxt_->input->col : 1);
}

std::uint32_t Tokenizer::span(std::string_view s) {
  Batch &b = *batch_;
  b.spans.emplace_back(static_cast<std::uint32_t>(b.text.size()), static_cast<std::uint32_t>(s.size()));
  b.text.append(s);
  return static_cast<std::uint32_t>(b.spans.size() - 1);
}

void Tokenizer::event(Kind kind, bool cdata, std::uint32_t first, std::uint32_t count) {
  batch_->events.push_back({kind, cdata, true, first, count, 0, 0});
  place(batch_->events.back());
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
    batch_->events.push_back(
        {Kind::Error, false, positioned, first, static_cast<std::uint32_t>(message.size()), 0, 0});
    if (positioned) {
      Event &ev = batch_->events.back();
      place(ev);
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
  if (t.track_) {
    OpenTag tag;
    tag.qname = std::string(t.batch_->span(first));
    for (int i = 0; i < namespaces; ++i) {
      tag.declarations += declared[2 * i] != nullptr ? " xmlns:" + std::string(text(declared[2 * i])) : " xmlns";
      tag.declarations += "=\"";
      gml::appendEscaped(tag.declarations,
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
  if (t.track_ && !t.open_.empty())
    t.open_.pop_back();
}

/// libxml2 reports text in pieces (a few hundred bytes apart, say); one
/// event takes the pieces that follow each other.
void Tokenizer::addText(const xmlChar *s, int len, bool cdata) {
  if (headText_)
    return; // the head's line break and indentation
  Batch &b = *batch_;
  std::string_view chars(reinterpret_cast<const char *>(s), static_cast<std::size_t>(len));
  if (!b.events.empty() && b.events.back().kind == Kind::Text && b.events.back().cdata == cdata) {
    b.events.back().count += static_cast<std::uint32_t>(chars.size());
    b.text.append(chars);
    return;
  }
  std::uint32_t first = static_cast<std::uint32_t>(b.text.size());
  b.text.append(chars);
  event(Kind::Text, cdata, first, static_cast<std::uint32_t>(chars.size()));
}

void Tokenizer::onText(void *ctx, const xmlChar *s, int len) { of(ctx).addText(s, len, false); }
void Tokenizer::onCdata(void *ctx, const xmlChar *s, int len) { of(ctx).addText(s, len, true); }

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
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      if (c >= 0x80)
        return error(std::string("the byte ") + hex + " is not part of a valid character of the document's encoding",
                     true, line, column);
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return error(std::string("the control character ") + hex + " is not allowed in XML", true, line, column);
    }
  }
  // At the end of the input libxml2 names an unclosed element as more
  // content after the root.
  if (err.code == XML_ERR_DOCUMENT_END && ctxt_->nameNr > 0)
    return error("the document ends before its root element is closed", true, line, column);
  error(describe(err.code), true, line, column);
}

} // namespace xmlread
} // namespace kvrb
