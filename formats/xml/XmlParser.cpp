//===- XmlParser.cpp - a streaming XML reader over libxml2 ----------------===//
//
// Libxml2 tokenizes on threads of its own and hands the events over in
// batches; the caller's thread resolves namespaces and runs the handler.
// Tokenizing is more than half of the work of reading GraphML or GEXF, so the
// parsing thread cuts a large document into stretches (of a megabyte, say),
// at lines that start with a start tag, and has a few more threads parse
// them side by side (XmlTokenizer.h), each behind a made-up head that puts
// libxml2 where the stretch starts. A stretch counts only once the one
// before it ended, in the same elements, where it began; else the document
// is read on from there by one parser, as its first stretch always is.
// Bounded queues keep memory to a few stretches and batches, and events
// keep their order, errors included: an error of the document reaches the
// handler's thread after every event before it.
//
//===----------------------------------------------------------------------===//
#include "XmlParser.h"
#include "XmlSpace.h"
#include "XmlTokenizer.h"


#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kvrb {

namespace {

using namespace xmlread;

constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

/// Where a line starts with a start tag after at most this many blanks,
/// a stretch may be cut...
constexpr std::size_t MAX_INDENT = 200;
/// ...and one with no such line in this many of its sizes is not cut: the
/// rest of the document goes to one parser (16 MiB for the usual 1 MiB).
constexpr std::size_t MAX_STRETCHES = 16;

/// Threads parsing stretches: two at least, so that a large document is
/// read the same way on every machine; three where the cores allow, since
/// each parses a stretch in about twice the time the handler takes for it
/// (more would only wait for the handler).
unsigned stretchThreads() { return std::thread::hardware_concurrency() < 5 ? 2 : 3; }

bool nameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

/// The first place at or after `from` where `bytes` may be cut: the '<' of
/// a start tag that begins a line after at most MAX_INDENT blanks, in the
/// column `want` unless that is 0; `column` says which. npos when there is
/// none.
std::size_t cutPoint(std::string_view bytes, std::size_t from, unsigned want, unsigned &column) {
  for (std::size_t nl = bytes.find('\n', from); nl != std::string_view::npos; nl = bytes.find('\n', nl + 1)) {
    std::size_t p = nl + 1;
    while (p < bytes.size() && p - nl - 1 < MAX_INDENT && (bytes[p] == ' ' || bytes[p] == '\t'))
      ++p;
    if (p + 1 < bytes.size() && bytes[p] == '<' && nameStart(bytes[p + 1]) && (want == 0 || p - nl == want)) {
      column = static_cast<unsigned>(p - nl);
      return p;
    }
  }
  return std::string_view::npos;
}

/// Of the places to cut `bytes` at or after `from`, the first of the least
/// indented: most likely one level among the many like it (each <node> of
/// a graph rather than each <data> of a node), which the following
/// stretches start in.
std::size_t shallowCutPoint(std::string_view bytes, std::size_t from, unsigned &column) {
  std::size_t best = std::string_view::npos;
  unsigned c = 0;
  for (std::size_t p = cutPoint(bytes, from, 0, c); p != std::string_view::npos; p = cutPoint(bytes, p, 0, c))
    if (best == std::string_view::npos || c < column) {
      best = p;
      column = c;
    }
  return best;
}

/// Straight to the handler's thread.
class QueueSink final : public BatchSink {
public:
  explicit QueueSink(Queue &queue) : queue_(queue) {}
  std::unique_ptr<Batch> fresh() override { return queue_.fresh(); }
  bool take(std::unique_ptr<Batch> b) override { return queue_.push(std::move(b)); }

private:
  Queue &queue_;
};

/// A piece of the document for a thread of its own, from the '<' of a
/// start tag to the next stretch's.
struct Stretch {
  std::string bytes;
  std::uint64_t offset = 0; // of its first byte in the document
  unsigned column = 1;      // of its first byte
  bool last = false;        // runs to the end of the document
  std::atomic<bool> abandoned{false};
  // Set by its thread before done:
  bool done = false;     // guarded by the Workers' mutex
  bool verified = false; // parsed, and ended inside the elements it began in
  bool failed = false;   // an error of the document in it ends the events
  std::int64_t lines = 0; // line breaks up to the next stretch
  std::vector<std::unique_ptr<Batch>> batches;
  std::exception_ptr failure;
};

class StretchSink final : public BatchSink {
public:
  StretchSink(Queue &queue, Stretch &s) : queue_(queue), s_(s) {}
  std::unique_ptr<Batch> fresh() override { return queue_.fresh(); }
  bool take(std::unique_ptr<Batch> b) override {
    s_.batches.push_back(std::move(b));
    return !s_.abandoned.load(std::memory_order_relaxed);
  }

private:
  Queue &queue_;
  Stretch &s_;
};

/// The threads parsing stretches, all inside the elements `open`.
class Workers {
public:
  Workers(unsigned count, Queue &queue, const OpenTags &open) : queue_(queue), open_(open) {
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this] { loop(); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_)
      t.join();
  }
  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;

  void submit(std::shared_ptr<Stretch> s) {
    {
      std::lock_guard<std::mutex> lock(m_);
      jobs_.push_back(std::move(s));
    }
    work_.notify_one();
  }
  void wait(const Stretch &s) {
    std::unique_lock<std::mutex> lock(m_);
    finished_.wait(lock, [&s] { return s.done; });
  }

private:
  void loop() {
    for (;;) {
      std::shared_ptr<Stretch> s;
      {
        std::unique_lock<std::mutex> lock(m_);
        work_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (quit_)
          return;
        s = std::move(jobs_.front());
        jobs_.pop_front();
      }
      parse(*s);
      {
        std::lock_guard<std::mutex> lock(m_);
        s->done = true;
      }
      finished_.notify_all();
    }
  }

  /// Lines count from the stretch's first as 0; the parsing thread adds
  /// where that is once the stretches before are through.
  void parse(Stretch &s) {
    try {
      StretchSink sink(queue_, s);
      Tokenizer t(sink, s.offset, false);
      t.resume(open_, s.column, 0);
      if (t.feed(s.bytes.data(), s.bytes.size(), s.last)) {
        if (s.last) {
          s.verified = true;
        } else {
          s.verified = t.close(open_);
          s.lines = t.line();
        }
      }
      s.failed = t.failed() && !t.broken();
      t.flush();
    } catch (...) {
      s.failure = std::current_exception();
    }
  }

  Queue &queue_;
  const OpenTags &open_; // borrowed from the parsing thread, which outlives the workers
  std::mutex m_;
  std::condition_variable work_, finished_;
  std::deque<std::shared_ptr<Stretch>> jobs_;
  bool quit_ = false;
  std::vector<std::thread> threads_; // last: started once the rest is in place
};

/// Where a parser starts: inside the elements `open` (none at the start of
/// the document), at `offset`, on `line`, in `column`.
struct Place {
  OpenTags open;
  std::uint64_t offset = 0;
  std::int64_t line = 1;
  unsigned column = 1;
};

/// The parsing thread: reads the input, parses the document's start, and
/// cuts the rest into stretches for the Workers, handing their batches on
/// in order.
class Lead {
public:
  /// `stretch`: see XmlParser; 0 does not cut.
  Lead(std::istream &in, Queue &queue, std::size_t stretch)
      : in_(in), queue_(queue), buffer_(new char[CHUNK]), stretch_(stretch), aloneBytes_(stretch) {}

  /// Parses the whole input, handing batches over; the last event is an
  /// Error when the document has one. Throws only what allocation throws.
  void run() {
    Place at;
    bool start = true;
    while (alone(at, start)) {
      start = false;
      if (!sideBySide(at))
        return;
    }
  }

private:
  enum class Got { More, Last, Bad };

  /// The next bytes: what was read but not parsed, else up to CHUNK bytes
  /// from the stream.
  Got next(std::string_view &chunk) {
    if (heldAt_ < held_.size()) {
      std::size_t n = std::min(CHUNK, held_.size() - heldAt_);
      chunk = std::string_view(held_.data() + heldAt_, n);
      heldAt_ += n;
      fromHeld_ = true;
      return heldAt_ == held_.size() && ended_ ? Got::Last : Got::More;
    }
    fromHeld_ = false;
    held_.clear();
    heldAt_ = 0;
    if (ended_) {
      chunk = std::string_view();
      return Got::Last;
    }
    std::size_t got = readStream(buffer_.get(), CHUNK);
    if (bad_)
      return Got::Bad;
    chunk = std::string_view(buffer_.get(), got);
    return ended_ ? Got::Last : Got::More;
  }
  /// Gives the last `n` bytes of the last chunk back.
  void unread(std::string_view chunk, std::size_t n) {
    if (fromHeld_) {
      heldAt_ -= n;
    } else {
      held_.assign(chunk.substr(chunk.size() - n));
      heldAt_ = 0;
    }
  }
  std::size_t readStream(char *to, std::size_t n) {
    in_.read(to, static_cast<std::streamsize>(n));
    if (in_.bad()) {
      bad_ = true;
      return 0; // what a failing read brought is not parsed
    }
    std::size_t got = static_cast<std::size_t>(in_.gcount());
    if (got == 0 || in_.eof())
      ended_ = true;
    return got;
  }

  /// One parser, from `at` on (the document's start when `start`), to the
  /// end, or to a place after aloneBytes_ where the rest may be cut into
  /// stretches: then true, with `at` there.
  bool alone(Place &at, bool start) {
    QueueSink sink(queue_);
    // Open elements are tracked only where a cut may follow.
    Tokenizer t(sink, at.offset, stretch_ != 0);
    if (!start)
      t.resume(at.open, at.column, at.line);
    std::uint64_t fed = 0;
    for (;;) {
      std::string_view chunk;
      Got got = next(chunk);
      if (got == Got::Bad) {
        t.readError();
        break;
      }
      // The last chunk may be cut too, so that a document of a few
      // stretches is read side by side whatever its size.
      unsigned column = 1;
      std::size_t cut = std::string_view::npos;
      if (stretch_ != 0 && fed + chunk.size() > aloneBytes_)
        cut = shallowCutPoint(chunk, fed < aloneBytes_ ? aloneBytes_ - fed : 0, column);
      if (cut != std::string_view::npos) {
        if (!t.feed(chunk.data(), cut, false))
          break;
        fed += cut;
        chunk.remove_prefix(cut);
        if (t.cuttable()) {
          OpenTags open = t.open();
          // Cannot fail: libxml2 stands between tags inside exactly these.
          if (!t.close(open))
            throw std::logic_error("the XML reader lost its place in the document");
          std::int64_t line = t.line();
          t.flush();
          unread(chunk, chunk.size());
          at = {std::move(open), at.offset + fed, line, column};
          return true;
        }
      }
      const bool last = got == Got::Last;
      if (!t.feed(chunk.data(), chunk.size(), last) || last)
        break;
      fed += chunk.size();
    }
    t.flush();
    return false;
  }

  enum class Cut { Made, Stuck };

  /// Fills `s` from what is held and the stream, up to a cut after
  /// stretch_ bytes in `column`, where the stretch starts, or the end of the
  /// input; the bytes after the cut are held. Stuck: no place to cut
  /// (or the input failed), and every byte read is held again.
  Cut cut(Stretch &s, unsigned &column) {
    s.bytes.assign(held_, heldAt_, std::string::npos);
    held_.clear();
    heldAt_ = 0;
    std::size_t from = 0;
    for (;;) {
      if (s.bytes.size() > stretch_) {
        std::size_t p = cutPoint(s.bytes, std::max(from, stretch_), column, column);
        if (p != std::string::npos) {
          held_.assign(s.bytes, p, std::string::npos);
          s.bytes.resize(p);
          return Cut::Made;
        }
        if (s.bytes.size() > MAX_STRETCHES * stretch_)
          break;
        // A cut whose line starts in the bytes so far but ends in the next.
        from = s.bytes.size() > MAX_INDENT + 2 ? s.bytes.size() - MAX_INDENT - 2 : 0;
      }
      if (ended_) {
        s.last = true;
        return Cut::Made;
      }
      std::size_t size = s.bytes.size();
      s.bytes.resize(size + CHUNK);
      std::size_t got = readStream(&s.bytes[size], CHUNK);
      s.bytes.resize(size + got);
      if (bad_)
        break;
    }
    held_ = std::move(s.bytes);
    return Cut::Stuck;
  }

  /// Stretches from `at` on, parsed side by side, to the end of the
  /// document (false), or to where the rest needs one parser: a stretch
  /// that did not end where the next began, or no place to cut (true, with
  /// `at` there and every byte after it held).
  bool sideBySide(Place &at) {
    Workers workers(stretchThreads(), queue_, at.open);
    std::deque<std::shared_ptr<Stretch>> flight; // submitted, in document order
    auto abandon = [&flight] {
      for (const std::shared_ptr<Stretch> &s : flight)
        s->abandoned = true;
    };
    const std::size_t maxFlight = stretchThreads() + 2;
    std::uint64_t offset = at.offset;
    unsigned column = at.column;
    bool cutting = true;
    for (;;) {
      while (cutting && flight.size() < maxFlight) {
        auto s = std::make_shared<Stretch>();
        s->offset = offset;
        s->column = column;
        if (cut(*s, column) == Cut::Stuck) {
          cutting = false;
          break;
        }
        offset += s->bytes.size();
        cutting = !s->last;
        workers.submit(s);
        flight.push_back(std::move(s));
      }
      if (flight.empty()) {
        aloneBytes_ *= 2;
        at.offset = offset;
        at.column = column;
        return true;
      }
      Stretch &s = *flight.front();
      workers.wait(s);
      if (s.failure) {
        abandon();
        std::rethrow_exception(s.failure);
      }
      if (!s.verified && !s.failed) {
        // The stretch did not end where the next began: one parser reads
        // on from its start, over the bytes of every stretch after it.
        abandon();
        aloneBytes_ *= 2;
        std::string rest;
        for (const std::shared_ptr<Stretch> &f : flight)
          rest += f->bytes;
        rest.append(held_, heldAt_, std::string::npos);
        held_ = std::move(rest);
        heldAt_ = 0;
        at.offset = s.offset;
        at.column = s.column;
        return true;
      }
      for (std::unique_ptr<Batch> &b : s.batches) {
        b->lineBase += at.line;
        if (!queue_.push(std::move(b))) {
          abandon();
          return false;
        }
      }
      if (s.failed || s.last) {
        abandon();
        return false;
      }
      at.line += s.lines;
      flight.pop_front();
    }
  }

  std::istream &in_;
  Queue &queue_;
  std::unique_ptr<char[]> buffer_; // CHUNK bytes read from the stream
  std::string held_;               // read, not parsed yet: [heldAt_, size)
  std::size_t heldAt_ = 0;
  bool fromHeld_ = false; // the last chunk came from held_
  bool ended_ = false;    // the stream has nothing more
  bool bad_ = false;      // reading the stream failed
  const std::size_t stretch_;
  /// Read by one parser before the next cut: stretch_ at first, so small
  /// documents never pay for a cut (each costs a made-up head and tail),
  /// and twice as much each time stretches fail to line up, so a document
  /// that defeats the guess costs little.
  std::uint64_t aloneBytes_;
};

} // namespace

/// The handler's side: namespaces in scope and the events replayed.
struct XmlParser::Impl {
  Impl(std::istream &in, XmlHandler &handler, std::size_t stretch) : in(in), handler(handler), stretch(stretch) {}

  [[noreturn]] void fail(const std::string &message) const {
    XmlPos at = position();
    handler.fail(kvr::Where::atLine(at.line, at.column), message);
  }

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

  XmlPos position() const {
    const XmlPos start = event != nullptr ? batch->pos(*event) : here;
    if (text == nullptr)
      return start;
    // Past the white space in front, which is not what is wrong.
    XmlPos p = start;
    for (char c : *text) {
      if (!xmlSpace(c))
        return p;
      if (c == '\n') {
        ++p.line;
        p.column = 1;
      } else {
        ++p.column;
      }
    }
    return start;
  }

  std::uint64_t offset() const { return event != nullptr ? batch->offset(*event) : hereAt; }

  void characters(std::string_view chars, bool cdata) {
    text = &chars;
    handler.characters(chars, cdata);
    text = nullptr;
  }

  /// Hands the text held from the end of the last batch over.
  void flushText() {
    if (!held.active)
      return;
    held.active = false;
    event = nullptr;
    here = held.where;
    hereAt = held.at;
    characters(held.text, held.cdata);
  }

  /// Start tags of `b` from its event `from` on, to the handler's ahead().
  void tellAhead(const Batch &b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (b.events[i].kind == Kind::Start)
        handler.ahead(XmlAhead(b, b.events[i]));
  }

  void replay(const Batch &b) {
    batch = &b;
    const std::size_t count = b.events.size();
    if (ahead != 0)
      tellAhead(b, 0, std::min(ahead, count));
    for (std::size_t i = 0; i < count; ++i) {
      if (ahead != 0 && i + ahead < count)
        tellAhead(b, i + ahead, i + ahead + 1);
      const Event &ev = b.events[i];
      if (ev.kind == Kind::Text) {
        const bool continues = held.active && held.cdata == ev.cdata && !ev.opens;
        if (!continues)
          flushText();
        if (i + 1 == count) {
          // The next batch may go on with this text.
          if (!continues)
            held = {true, ev.cdata, std::string(), b.pos(ev), b.offset(ev)};
          held.text.append(b.chars(ev));
        } else if (continues) {
          held.text.append(b.chars(ev));
          flushText();
        } else {
          event = &ev;
          characters(b.chars(ev), ev.cdata);
        }
        continue;
      }
      flushText();
      event = &ev;
      switch (ev.kind) {
      case Kind::Start:
        start(b, ev);
        break;
      case Kind::End:
        end();
        break;
      case Kind::Text:
        break;
      case Kind::Error:
        if (!ev.positioned)
          handler.fail(kvr::Where(), std::string(b.chars(ev)));
        fail(std::string(b.chars(ev)));
      }
    }
    // The batch goes back for filling: what the handler may still ask is kept.
    if (event != nullptr) {
      here = b.pos(*event);
      hereAt = b.offset(*event);
      event = nullptr;
    }
  }

  void run() {
    Queue queue;
    std::exception_ptr failure; // of the parsing thread
    initLibxml();
    std::thread parsing([&] {
      try {
        Lead(in, queue, stretch).run();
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
    if (!failure)
      flushText();
    if (failure)
      std::rethrow_exception(failure);
  }

  struct Binding {
    std::string prefix, uri; // an empty uri undeclares the default namespace
  };

  std::istream &in;
  XmlHandler &handler;
  const std::size_t stretch;
  std::size_t ahead = 0; // events between a start tag's ahead() and its startElement()
  /// The event being replayed, in `batch`; else (null) where the last one
  /// stood and the bytes before it.
  const Batch *batch = nullptr;
  const Event *event = nullptr;
  XmlPos here;
  std::uint64_t hereAt = 0;
  const std::string_view *text = nullptr; // the text being handed over, if that is the event
  /// Text that ended a batch, held until the next shows whether it goes on.
  struct Held {
    bool active = false, cdata = false;
    std::string text;
    XmlPos where;
    std::uint64_t at = 0;
  } held;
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

std::string_view XmlAhead::qname() const { return batch_.span(event_.first); }

std::size_t XmlAhead::attributes() const { return (event_.count - 1) / 2; }

std::string_view XmlAhead::name(std::size_t i) const {
  return batch_.span(event_.first + 1 + 2 * static_cast<std::uint32_t>(i));
}

std::string_view XmlAhead::value(std::size_t i) const {
  return batch_.span(event_.first + 2 + 2 * static_cast<std::uint32_t>(i));
}

void XmlHandler::fail(const kvr::Where &where, const std::string &message) { throw kvr::FormatError(where, message); }

XmlParser::XmlParser(std::istream &in, XmlHandler &handler, std::size_t stretch)
    : impl_(std::make_unique<Impl>(in, handler, stretch)) {}

XmlParser::~XmlParser() = default;

void XmlParser::lookAhead(std::size_t events) { impl_->ahead = events; }

void XmlParser::run() { impl_->run(); }

XmlPos XmlParser::position() const { return impl_->position(); }

std::uint64_t XmlParser::offset() const { return impl_->offset(); }

const std::string *XmlParser::lookup(std::string_view prefix) const { return impl_->lookup(prefix); }

} // namespace kvrb
