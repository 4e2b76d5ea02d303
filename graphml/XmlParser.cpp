//===- XmlParser.cpp - a streaming XML reader over libxml2 ----------------===//
//
// Two threads: libxml2 tokenizes on a thread of its own and hands the events
// over in batches; the caller's thread resolves namespaces and runs the
// handler. Tokenizing is about half of the work of reading GraphML, so the
// two halves overlap. A bounded queue keeps memory to a few batches, and
// events keep their order, errors included: an error of the document
// reaches the handler's thread after every event before it.
//
//===----------------------------------------------------------------------===//
#include "XmlParser.h"

#include "kvrb/GraphML.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace kvrb {

namespace {

/// Input bytes given to libxml2 at a time.
constexpr std::size_t CHUNK = 1 << 16;
/// A batch is handed over once it holds this many bytes of names, values
/// and text (about four thousand GraphML elements): large enough that the
/// threads seldom wait for each other, since every wait and wake-up costs
/// both of them (64 KiB batches left the parsing thread a quarter slower)...
constexpr std::size_t BATCH_BYTES = 1 << 18;
/// ...and at most this many wait, so the parsing thread runs at most
/// 4 * 256 KiB = 1 MiB of text ahead.
constexpr std::size_t QUEUE_BATCHES = 4;
constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

enum class Kind : std::uint8_t { Start, End, Text, Error };

/// One event. Start names spans of its batch's text, spans[first, first +
/// count): the qualified name, then a name and a value per attribute. Text
/// (its characters) and Error (its message) are text[first, first + count).
/// 20 bytes, since a batch holds thousands and they all pass through
/// memory twice. Lines and columns past 4,294,967,295 read as that.
struct Event {
  Kind kind;
  bool cdata;      // Text in a CDATA section
  bool positioned; // Error: has a place in the document
  std::uint32_t first, count;
  std::uint32_t line, column;
  XmlPos pos() const { return {line, column}; }
};

/// The bytes of a batch. Like std::string's append, but with room left
/// (nearly always, as batches are reused) an append is a bounds check and a
/// copy inlined: the parsing thread appends a few bytes millions of times,
/// and std::string's out-of-line append cost it about a twentieth of its work.
class Chars {
public:
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }
  void append(std::string_view s) {
    if (s.size() > capacity_ - size_)
      grow(s.size());
    if (!s.empty()) // an empty view may hold no pointer, which memcpy must not get
      std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
  }
  void append(char c) { append(std::string_view(&c, 1)); }

private:
  /// Room for `more` bytes after the ones in use, at least doubling.
  void grow(std::size_t more) {
    std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t(4096)});
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ != 0)
      std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_; // owned; bytes [0, size_) in use of capacity_
  std::size_t size_ = 0, capacity_ = 0;
};

struct Batch {
  Chars text;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans; // offset, length
  std::vector<Event> events;
  std::uint64_t consumed = 0; // input bytes read when the batch was closed
  std::string_view span(std::uint32_t i) const { return text.view().substr(spans[i].first, spans[i].second); }
  std::string_view chars(const Event &ev) const { return text.view().substr(ev.first, ev.count); }
  void clear() {
    text.clear();
    spans.clear();
    events.clear();
  }
};

/// Batches from the parsing thread to the handler's. Either side may stop:
/// the parser at the end of the document, the handler when it throws.
class Queue {
public:
  /// Blocks while the queue is full; false once the handler stopped.
  bool push(std::unique_ptr<Batch> b) {
    std::unique_lock<std::mutex> lock(m_);
    room_.wait(lock, [this] { return full_.size() < QUEUE_BATCHES || stopped_; });
    if (stopped_)
      return false;
    full_.push_back(std::move(b));
    ready_.notify_one();
    return true;
  }
  /// Blocks while nothing waits; null after the last batch.
  std::unique_ptr<Batch> pop() {
    std::unique_lock<std::mutex> lock(m_);
    ready_.wait(lock, [this] { return !full_.empty() || done_; });
    if (full_.empty())
      return nullptr;
    std::unique_ptr<Batch> b = std::move(full_.front());
    full_.pop_front();
    room_.notify_one();
    return b;
  }
  /// A used batch, for the parser to fill again; a new one when none waits.
  std::unique_ptr<Batch> fresh() {
    std::lock_guard<std::mutex> lock(m_);
    if (spare_.empty())
      return std::make_unique<Batch>();
    std::unique_ptr<Batch> b = std::move(spare_.back());
    spare_.pop_back();
    b->clear();
    return b;
  }
  void recycle(std::unique_ptr<Batch> b) {
    std::lock_guard<std::mutex> lock(m_);
    if (spare_.size() < QUEUE_BATCHES)
      spare_.push_back(std::move(b));
  }
  void finish() {
    std::lock_guard<std::mutex> lock(m_);
    done_ = true;
    ready_.notify_all();
  }
  void stop() {
    std::lock_guard<std::mutex> lock(m_);
    stopped_ = true;
    room_.notify_all();
  }

private:
  std::mutex m_;
  std::condition_variable ready_, room_;
  std::deque<std::unique_ptr<Batch>> full_;
  std::vector<std::unique_ptr<Batch>> spare_;
  bool done_ = false, stopped_ = false;
};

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

/// libxml2's parser state made once per process, before any thread parses.
void initLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

/// The parsing thread's side: libxml2's push parser, the input, and the
/// batch being filled. Names go over as written (prefix:local) and
/// namespace declarations as attributes; the handler's thread resolves
/// them, so libxml2's own namespace complaints are not errors here.
class Tokenizer {
public:
  Tokenizer(std::istream &in, Queue &queue) : in_(in), queue_(queue) {}
  ~Tokenizer() {
    if (ctxt_ != nullptr) {
      xmlFreeDoc(ctxt_->myDoc); // only the internal subset's entities
      ctxt_->myDoc = nullptr;
      xmlFreeParserCtxt(ctxt_);
    }
  }
  Tokenizer(const Tokenizer &) = delete;
  Tokenizer &operator=(const Tokenizer &) = delete;

  /// Parses the whole input, handing batches over; the last event is an
  /// Error when the document has one. Throws only what allocation throws.
  void run() {
    batch_ = queue_.fresh();
    std::uint64_t total = 0;
    std::unique_ptr<char[]> buffer(new char[CHUNK]);
    for (;;) {
      in_.read(buffer.get(), static_cast<std::streamsize>(CHUNK));
      if (in_.bad()) {
        error("the input could not be read", false);
        break;
      }
      std::streamsize got = in_.gcount();
      bool last = got == 0 || in_.eof();
      total += static_cast<std::uint64_t>(got);
      if (ctxt_ == nullptr)
        create();
      int status = xmlParseChunk(ctxt_, buffer.get(), static_cast<int>(got), last ? 1 : 0);
      if (failed_)
        break;
      if (status != 0) {
        error(describe(status), true);
        break;
      }
      if (last)
        break;
      if (batch_->text.size() >= BATCH_BYTES || batch_->events.size() >= BATCH_BYTES / 8) {
        batch_->consumed = total;
        if (!queue_.push(std::move(batch_)))
          return;
        batch_ = queue_.fresh();
        ++batches_;
      }
    }
    batch_->consumed = total;
    queue_.push(std::move(batch_));
  }

private:
  /// The parser, with entities replaced by their text, so the handler sees
  /// plain text; the entity callbacks keep everything outside the document
  /// out: no external subset is loaded, an external entity is refused where
  /// it is used, and a parameter entity where it is declared.
  void create() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = xmlSAX2StartDocument; // a document to hold the internal subset
    sax.internalSubset = xmlSAX2InternalSubset;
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

  static Tokenizer &of(void *ctx) { return *static_cast<Tokenizer *>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

  static std::uint32_t narrow(long v) {
    if (v <= 0)
      return 1;
    return static_cast<unsigned long>(v) >= std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(v);
  }
  void place(Event &ev) const {
    ev.line = narrow(ctxt_->input != nullptr ? ctxt_->input->line : 1);
    ev.column = narrow(ctxt_->input != nullptr ? ctxt_->input->col : 1);
  }
  std::uint32_t span(std::string_view s) {
    Batch &b = *batch_;
    b.spans.emplace_back(static_cast<std::uint32_t>(b.text.size()), static_cast<std::uint32_t>(s.size()));
    b.text.append(s);
    return static_cast<std::uint32_t>(b.spans.size() - 1);
  }
  void event(Kind kind, bool cdata, std::uint32_t first, std::uint32_t count) {
    batch_->events.push_back({kind, cdata, true, first, count, 0, 0});
    place(batch_->events.back());
  }
  /// The document's error: the last event; nothing after it is parsed.
  void error(const std::string &message, bool positioned, long line = 0, long column = 0) {
    if (failed_)
      return;
    failed_ = true;
    std::uint32_t first = static_cast<std::uint32_t>(batch_->text.size());
    batch_->text.append(message);
    batch_->events.push_back({Kind::Error, false, positioned, first, static_cast<std::uint32_t>(message.size()), 0, 0});
    if (positioned) {
      Event &ev = batch_->events.back();
      place(ev);
      if (line > 0) {
        ev.line = narrow(line);
        ev.column = narrow(column);
      }
    }
    if (ctxt_ != nullptr)
      xmlStopParser(ctxt_);
  }

  static std::string_view text(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

  /// `prefix:local`, or `local` without a prefix, as one span. libxml2
  /// hands names over as strings of its dictionary, one pointer per
  /// distinct name for the parser's life, so a name the batch already holds
  /// is found by its pointers and not copied again: a GraphML document
  /// repeats a handful of names (node, edge, data, id, key...) millions of times.
  std::uint32_t qualified(const xmlChar *prefix, const xmlChar *local) {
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
  static void onStart(void *ctx, const xmlChar *local, const xmlChar *prefix, const xmlChar *, int namespaces,
                      const xmlChar **declared, int attributes, int, const xmlChar **atts) {
    Tokenizer &t = of(ctx);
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
  }
  static void onEnd(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) {
    of(ctx).event(Kind::End, false, 0, 0);
  }
  /// libxml2 reports text in pieces (a few hundred bytes apart, say); one
  /// event takes the pieces that follow each other.
  void addText(const xmlChar *s, int len, bool cdata) {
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
  static void onText(void *ctx, const xmlChar *s, int len) { of(ctx).addText(s, len, false); }
  static void onCdata(void *ctx, const xmlChar *s, int len) { of(ctx).addText(s, len, true); }

  static void onEntityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId,
                           const xmlChar *systemId, xmlChar *content) {
    if (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY)
      return of(ctx).error("parameter entities are not supported", true);
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
  }
  static xmlEntityPtr onGetEntity(void *ctx, const xmlChar *name) {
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
  static void onMessage(void *ctx, const char *, ...) {
    const xmlError &err = static_cast<xmlParserCtxtPtr>(ctx)->lastError;
    bool undefined = err.code == XML_ERR_UNDECLARED_ENTITY || err.code == XML_WAR_UNDECLARED_ENTITY;
    if ((err.level < XML_ERR_ERROR && !undefined) || err.domain == XML_FROM_NAMESPACE)
      return; // a warning, such as an unknown XML version, or an undeclared prefix
    // Entity text is parsed in a context of its own, whose places are
    // in that text: the document's place is the reference.
    Tokenizer &t = of(ctx);
    t.failParse(err, undefined, ctx == t.ctxt_);
  }

  void failParse(const xmlError &err, bool undefined, bool inDocument) {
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
          return error(std::string("the byte ") + hex +
                           " is not part of a valid character of the document's encoding",
                       true, line, column);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
          return error(std::string("the control character ") + hex + " is not allowed in XML", true, line,
                       column);
      }
    }
    // At the end of the input libxml2 names an unclosed element as more
    // content after the root.
    if (err.code == XML_ERR_DOCUMENT_END && ctxt_->nameNr > 0)
      return error("the document ends before its root element is closed", true, line, column);
    error(describe(err.code), true, line, column);
  }

  std::istream &in_;
  Queue &queue_;
  xmlParserCtxtPtr ctxt_ = nullptr; // made at the first chunk; owns its document
  std::unique_ptr<Batch> batch_;
  bool failed_ = false; // an Error event is the last one

  /// A name the batch holds at text[at, at + length]; valid while `batch`
  /// is the count of batches begun, i.e. only in the batch that wrote it.
  struct NameSlot {
    const xmlChar *prefix = nullptr, *local = nullptr;
    std::uint64_t batch = 0;
    std::uint32_t at = 0, length = 0;
  };
  /// Direct-mapped by the name's pointers; 64 slots hold every name of a
  /// usual GraphML document, and a collision only costs a copy.
  static constexpr unsigned NAME_BITS = 6;
  std::array<NameSlot, std::size_t(1) << NAME_BITS> names_{};
  std::uint64_t batches_ = 1; // batches begun; slots of 0 hold nothing
};

} // namespace

/// The handler's side: namespaces in scope and the events replayed.
struct XmlParser::Impl {
  Impl(std::istream &in, XmlHandler &handler) : in(in), handler(handler) {}

  [[noreturn]] void fail(const std::string &message) const { throw GraphMLError(current.line, current.column, message); }

  const std::string *lookup(std::string_view prefix) const {
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->prefix == prefix)
        return it->uri.empty() ? nullptr : &it->uri;
    return nullptr;
  }

  /// Splits `qname` and resolves its prefix; an unprefixed attribute has no
  /// namespace, an unprefixed element the default one.
  void resolve(std::string_view qname, bool element, std::string_view &prefix, std::string_view &local,
               std::string_view &ns) const {
    std::size_t colon = qname.find(':');
    prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    ns = std::string_view();
    if (prefix.empty() && !element)
      return;
    if (prefix == "xml") {
      ns = XML_NS;
      return;
    }
    const std::string *uri = lookup(prefix);
    if (uri != nullptr)
      ns = *uri;
    else if (!prefix.empty())
      fail("the prefix " + quoted(prefix) + " of <" + std::string(qname) + "> is not declared");
  }

  void start(const Batch &b, const Event &ev) {
    std::size_t before = bindings.size();
    attributes.clear();
    for (std::uint32_t i = ev.first + 1; i + 1 < ev.first + ev.count; i += 2) {
      std::string_view q = b.span(i);
      XmlAttribute attr;
      attr.qname = q;
      attr.value = b.span(i + 1);
      if (q == "xmlns" || q.substr(0, 6) == "xmlns:") {
        attr.declaration = true;
        attr.prefix = q.size() > 5 ? q.substr(6) : std::string_view();
        bindings.push_back({std::string(attr.prefix), std::string(attr.value)});
      }
      attributes.push_back(attr);
    }
    scopes.push_back(static_cast<unsigned>(bindings.size() - before));
    // Resolved once every declaration of the tag is in place.
    for (XmlAttribute &a : attributes)
      if (!a.declaration)
        resolve(a.qname, false, a.prefix, a.local, a.ns);
    XmlElement e{b.span(ev.first), {}, {}, {}, attributes};
    resolve(e.qname, true, e.prefix, e.local, e.ns);
    handler.startElement(e);
  }

  void end() {
    handler.endElement();
    bindings.resize(bindings.size() - scopes.back());
    scopes.pop_back();
  }

  void replay(const Batch &b) {
    handler.consumed(b.consumed);
    for (const Event &ev : b.events) {
      current = ev.pos();
      switch (ev.kind) {
      case Kind::Start:
        start(b, ev);
        break;
      case Kind::End:
        end();
        break;
      case Kind::Text:
        handler.characters(b.chars(ev), ev.cdata);
        break;
      case Kind::Error:
        if (!ev.positioned)
          throw GraphMLError(std::string(b.chars(ev)));
        fail(std::string(b.chars(ev)));
      }
    }
  }

  void run() {
    Queue queue;
    std::exception_ptr failure; // of the parsing thread
    initLibxml();
    std::thread parsing([&] {
      try {
        Tokenizer(in, queue).run();
      } catch (...) {
        failure = std::current_exception();
      }
      queue.finish();
    });
    // Whatever the handler throws, the parsing thread stops and is joined.
    struct Joiner {
      Queue &queue;
      std::thread &thread;
      ~Joiner() {
        queue.stop();
        thread.join();
      }
    } joiner{queue, parsing};
    while (std::unique_ptr<Batch> b = queue.pop()) {
      replay(*b);
      queue.recycle(std::move(b));
    }
    if (failure)
      std::rethrow_exception(failure);
  }

  struct Binding {
    std::string prefix, uri; // an empty uri undeclares the default namespace
  };

  std::istream &in;
  XmlHandler &handler;
  XmlPos current;                       // of the event being replayed
  std::vector<Binding> bindings;        // in scope, innermost last
  std::vector<unsigned> scopes;         // bindings each open element made
  std::vector<XmlAttribute> attributes; // of the current start tag
};

const std::string_view *XmlElement::find(std::string_view name) const {
  for (const XmlAttribute &a : attributes)
    if (!a.declaration && a.prefix.empty() && a.local == name)
      return &a.value;
  return nullptr;
}

const std::string_view *XmlElement::find(std::string_view space, std::string_view name) const {
  for (const XmlAttribute &a : attributes)
    if (!a.declaration && !a.prefix.empty() && a.ns == space && a.local == name)
      return &a.value;
  return nullptr;
}

XmlParser::XmlParser(std::istream &in, XmlHandler &handler) : impl_(std::make_unique<Impl>(in, handler)) {}

XmlParser::~XmlParser() = default;

void XmlParser::run() { impl_->run(); }

XmlPos XmlParser::position() const { return impl_->current; }

const std::string *XmlParser::lookup(std::string_view prefix) const { return impl_->lookup(prefix); }

} // namespace kvrb
