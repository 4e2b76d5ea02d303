//===- XmlBatch.h - events handed from the parsing threads -------*- C++ -*-===//
//
// The XML reader's events travel from the threads that tokenize the document
// to the handler's thread in batches: the events, with the names, values and
// text they point to in one block of bytes. A bounded queue carries them
// over and hands used batches back for filling again.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_XML_XMLBATCH_H
#define KVRB_XML_XMLBATCH_H

#include "XmlParser.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kvrb {
namespace xmlread {

/// A batch is handed over once it holds this many bytes of names, values
/// and text (about four thousand GraphML elements): large enough that the
/// threads seldom wait for each other, since every wait and wake-up costs
/// both of them (64 KiB batches left the parsing thread a quarter slower).
constexpr std::size_t BATCH_BYTES = 1 << 18;
/// At most this many batches wait for the handler, so the tokenizing runs
/// at most 4 * 256 KiB = 1 MiB of text ahead of it.
constexpr std::size_t QUEUE_BATCHES = 4;
/// Used batches kept for filling again: the waiting ones, and those the
/// threads tokenizing pieces of the document hold (XmlParser.cpp).
constexpr std::size_t SPARE_BATCHES = 32;

enum class Kind : std::uint8_t { Start, End, Text, Error };

/// One event. Start names spans of its batch's text, spans[first, first +
/// count): the qualified name, then a name and a value per attribute. Text
/// (its characters) and Error (its message) are text[first, first + count).
/// 24 bytes, since a batch holds thousands and they all pass through
/// memory twice. The line is counted by the parser that made the event;
/// the batch's lineBase makes it the document's. Lines and columns past
/// 4,294,967,295 read as that. Text stands where its first character
/// does; a Text right after a Text (in the batch before, too) continues it,
/// unless `opens` says a CDATA section starts there.
struct Event {
  Kind kind;
  bool cdata;      // Text in a CDATA section
  bool opens;      // Text in a CDATA section: the section's first characters
  bool positioned; // Error: has a place in the document
  std::uint32_t first, count;
  std::uint32_t line, column;
  /// The document's bytes before where the parser stood at the event (as
  /// UTF-8), less the batch's base: the same wherever the input was cut.
  std::uint32_t at;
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
  /// The document's bytes before its events, which their `at` count from.
  std::uint64_t base = 0;
  /// Added to each event's line: the document's line where the parser
  /// that made the batch counts line 0.
  std::int64_t lineBase = 0;
  std::string_view span(std::uint32_t i) const { return text.view().substr(spans[i].first, spans[i].second); }
  std::string_view chars(const Event &ev) const { return text.view().substr(ev.first, ev.count); }
  XmlPos pos(const Event &ev) const { return {ev.line + lineBase, ev.column}; }
  std::uint64_t offset(const Event &ev) const { return base + ev.at; }
  void clear() {
    text.clear();
    spans.clear();
    events.clear();
    base = 0;
    lineBase = 0;
  }
};

/// Batches to the handler's thread. Either side may stop: the parsing
/// side at the end of the document, the handler when it throws.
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
  /// A used batch, for filling again; a new one when none waits. Any thread.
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
    if (spare_.size() < SPARE_BATCHES)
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

} // namespace xmlread
} // namespace kvrb

#endif // KVRB_XML_XMLBATCH_H
