//===- XmlParser.cpp - a streaming XML reader over expat ------------------===//
//
// Two threads: expat tokenizes on a thread of its own and hands the events
// over in batches; the caller's thread resolves namespaces and runs the
// handler. Tokenizing is about half of the work of reading GraphML, so the
// two halves overlap. A bounded queue keeps memory to a few batches, and
// events keep their order, errors included: an error of the document
// reaches the handler's thread after every event before it.
//
//===----------------------------------------------------------------------===//
#include "XmlParser.h"

#include "kvrb/GraphML.h"

#include <expat.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kvrb {

namespace {

/// Input bytes given to expat at a time.
constexpr std::size_t CHUNK = 1 << 16;
/// A batch is handed over once it holds this many bytes of names, values
/// and text (about a thousand GraphML elements)...
constexpr std::size_t BATCH_BYTES = 1 << 16;
/// ...and at most this many wait, so the parsing thread runs at most
/// 8 * 64 KiB = 512 KiB of text ahead.
constexpr std::size_t QUEUE_BATCHES = 8;
constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

/// The text of expat's error `code` in our words.
std::string describe(XML_Error code) {
  switch (code) {
  case XML_ERROR_NO_MEMORY:
    return "out of memory while reading the document";
  case XML_ERROR_NO_ELEMENTS:
    return "the document ends before its root element is closed";
  case XML_ERROR_UNCLOSED_TOKEN:
  case XML_ERROR_PARTIAL_CHAR:
    return "the document ends in the middle of a tag or a character";
  case XML_ERROR_TAG_MISMATCH:
    return "this end tag does not match the element it closes";
  case XML_ERROR_DUPLICATE_ATTRIBUTE:
    return "an attribute is given twice in one tag";
  case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
    return "there is more after the root element, which must come last";
  case XML_ERROR_PARAM_ENTITY_REF:
    return "parameter entities are not supported";
  case XML_ERROR_RECURSIVE_ENTITY_REF:
    return "an entity refers to itself";
  case XML_ERROR_BAD_CHAR_REF:
    return "this character reference names a character XML does not allow";
  case XML_ERROR_BINARY_ENTITY_REF:
    return "an unparsed (binary) entity cannot stand in text";
  case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
    return "an attribute value refers to an external entity, which is never read";
  case XML_ERROR_MISPLACED_XML_PI:
    return "the XML declaration may only stand at the very start of the document";
  case XML_ERROR_UNKNOWN_ENCODING:
    return "the document's encoding is not supported (UTF-8, UTF-16, ISO-8859-1 and US-ASCII are)";
  case XML_ERROR_INCORRECT_ENCODING:
    return "the document's bytes do not match the encoding its declaration names";
  case XML_ERROR_UNCLOSED_CDATA_SECTION:
    return "a CDATA section is not closed before the document ends";
  case XML_ERROR_XML_DECL:
    return "the XML declaration is malformed";
  case XML_ERROR_PUBLICID:
    return "the public identifier holds characters it may not";
  case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
    return "the entities expand to far more text than the document holds";
  case XML_ERROR_ENTITY_DECLARED_IN_PE:
  case XML_ERROR_INCOMPLETE_PE:
    return "parameter entities are not supported";
  default:
    return "the document is not well-formed XML here";
  }
}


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

struct Batch {
  std::string text;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans; // offset, length
  std::vector<Event> events;
  std::uint64_t consumed = 0; // input bytes read when the batch was closed
  std::string_view span(std::uint32_t i) const { return std::string_view(text).substr(spans[i].first, spans[i].second); }
  std::string_view chars(const Event &ev) const { return std::string_view(text).substr(ev.first, ev.count); }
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

/// The parsing thread's side: expat, the input, and the batch being filled.
class Tokenizer {
public:
  Tokenizer(std::istream &in, Queue &queue) : in_(in), queue_(queue), parser_(XML_ParserCreate(nullptr)) {
    if (parser_ == nullptr)
      throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, onStart, onEnd);
    XML_SetCharacterDataHandler(parser_, onText);
    XML_SetCdataSectionHandler(parser_, onCdataStart, onCdataEnd);
    XML_SetEntityDeclHandler(parser_, onEntityDecl);
    XML_SetExternalEntityRefHandler(parser_, onExternalEntity);
    XML_SetSkippedEntityHandler(parser_, onSkippedEntity);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~Tokenizer() { XML_ParserFree(parser_); }
  Tokenizer(const Tokenizer &) = delete;
  Tokenizer &operator=(const Tokenizer &) = delete;

  /// Parses the whole input, handing batches over; the last event is an
  /// Error when the document has one. Throws only what allocation throws.
  void run() {
    batch_ = queue_.fresh();
    std::uint64_t total = 0;
    for (;;) {
      void *buffer = XML_GetBuffer(parser_, static_cast<int>(CHUNK));
      if (buffer == nullptr)
        throw std::bad_alloc();
      in_.read(static_cast<char *>(buffer), static_cast<std::streamsize>(CHUNK));
      if (in_.bad()) {
        error("the input could not be read", false);
        break;
      }
      std::streamsize got = in_.gcount();
      bool last = got == 0 || in_.eof();
      total += static_cast<std::uint64_t>(got);
      XML_Status status = XML_ParseBuffer(parser_, static_cast<int>(got), last);
      if (failed_)
        break;
      if (status != XML_STATUS_OK) {
        failParse();
        break;
      }
      if (last)
        break;
      if (batch_->text.size() >= BATCH_BYTES || batch_->events.size() >= BATCH_BYTES / 8) {
        batch_->consumed = total;
        if (!queue_.push(std::move(batch_)))
          return;
        batch_ = queue_.fresh();
      }
    }
    batch_->consumed = total;
    queue_.push(std::move(batch_));
  }

private:
  static Tokenizer &of(void *user) { return *static_cast<Tokenizer *>(user); }

  static std::uint32_t narrow(XML_Size v) {
    return v >= std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(v);
  }
  void place(Event &ev) const {
    ev.line = narrow(XML_GetCurrentLineNumber(parser_));
    ev.column = narrow(XML_GetCurrentColumnNumber(parser_) + 1);
  }
  std::uint32_t span(std::string_view s) {
    Batch &b = *batch_;
    b.spans.emplace_back(static_cast<std::uint32_t>(b.text.size()), static_cast<std::uint32_t>(s.size()));
    b.text.append(s);
    return static_cast<std::uint32_t>(b.spans.size() - 1);
  }
  void event(Kind kind, std::uint32_t first, std::uint32_t count) {
    batch_->events.push_back({kind, cdata_, true, first, count, 0, 0});
    place(batch_->events.back());
  }
  /// The document's error: the last event; nothing after it is parsed.
  void error(const std::string &message, bool positioned) {
    if (failed_)
      return;
    failed_ = true;
    std::uint32_t first = static_cast<std::uint32_t>(batch_->text.size());
    batch_->text += message;
    batch_->events.push_back({Kind::Error, false, positioned, first, static_cast<std::uint32_t>(message.size()), 0, 0});
    if (positioned)
      place(batch_->events.back());
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **atts) {
    Tokenizer &t = of(user);
    std::uint32_t first = t.span(name);
    std::uint32_t count = 1;
    for (const XML_Char **a = atts; *a != nullptr; a += 2, count += 2) {
      t.span(a[0]);
      t.span(a[1]);
    }
    t.event(Kind::Start, first, count);
  }
  static void XMLCALL onEnd(void *user, const XML_Char *) { of(user).event(Kind::End, 0, 0); }
  /// expat reports text in pieces (a line break apart, say); one event
  /// takes the pieces that follow each other.
  static void XMLCALL onText(void *user, const XML_Char *s, int len) {
    Tokenizer &t = of(user);
    Batch &b = *t.batch_;
    std::string_view text(s, static_cast<std::size_t>(len));
    if (!b.events.empty() && b.events.back().kind == Kind::Text && b.events.back().cdata == t.cdata_) {
      b.events.back().count += static_cast<std::uint32_t>(text.size());
      b.text.append(text);
      return;
    }
    std::uint32_t first = static_cast<std::uint32_t>(b.text.size());
    b.text.append(text);
    t.event(Kind::Text, first, static_cast<std::uint32_t>(text.size()));
  }
  static void XMLCALL onCdataStart(void *user) { of(user).cdata_ = true; }
  static void XMLCALL onCdataEnd(void *user) { of(user).cdata_ = false; }

  static void XMLCALL onEntityDecl(void *user, const XML_Char *name, int parameter, const XML_Char *, int,
                                   const XML_Char *, const XML_Char *systemId, const XML_Char *, const XML_Char *) {
    if (systemId != nullptr && !parameter)
      of(user).externals_[systemId] = name;
  }
  static int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char *, const XML_Char *,
                                      const XML_Char *systemId, const XML_Char *) {
    Tokenizer &t = of(XML_GetUserData(parser));
    std::string sys = systemId != nullptr ? systemId : "";
    auto named = t.externals_.find(sys);
    std::string name = named != t.externals_.end() ? named->second : sys;
    t.error("the entity " + quoted(name) + " stands for " + quoted(sys) +
                ", outside the document; nothing outside the document is read",
            true);
    return XML_STATUS_ERROR;
  }
  static void XMLCALL onSkippedEntity(void *user, const XML_Char *name, int) {
    of(user).error("the entity " + quoted(name) + " is not defined in the document", true);
  }

  /// The byte at the error position and what follows it in the buffer.
  std::string_view errorContext() const {
    int offset = 0, size = 0;
    const char *ctx = XML_GetInputContext(parser_, &offset, &size);
    if (ctx == nullptr || offset < 0 || offset >= size)
      return std::string_view();
    return std::string_view(ctx + offset, static_cast<std::size_t>(size - offset));
  }

  void failParse() {
    XML_Error code = XML_GetErrorCode(parser_);
    std::string_view at = errorContext();
    if (code == XML_ERROR_UNDEFINED_ENTITY) {
      // In an attribute value expat points at the start of the tag: the
      // reference is the first one after it.
      std::size_t amp = at.substr(0, 4096).find('&');
      std::size_t semi = amp == std::string_view::npos ? amp : at.find(';', amp);
      if (semi != std::string_view::npos && semi - amp <= 256)
        return error("the entity " + quoted(at.substr(amp + 1, semi - amp - 1)) + " is not defined in the document",
                     true);
      return error("an entity reference names no entity the document defines", true);
    }
    if (code == XML_ERROR_INVALID_TOKEN && !at.empty()) {
      unsigned char c = static_cast<unsigned char>(at[0]);
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      if (c >= 0x80)
        return error(std::string("the byte ") + hex + " is not part of a valid character of the document's encoding",
                     true);
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return error(std::string("the control character ") + hex + " is not allowed in XML", true);
    }
    error(describe(code), true);
  }

  std::istream &in_;
  Queue &queue_;
  XML_Parser parser_;
  std::unique_ptr<Batch> batch_;
  bool cdata_ = false;
  bool failed_ = false; // an Error event is the last one
  std::unordered_map<std::string, std::string> externals_; // system id -> entity name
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
