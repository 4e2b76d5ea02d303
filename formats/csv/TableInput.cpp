//===- TableInput.cpp - a table read in blocks, cut among threads ---------===//
#include "TableInput.h"

#include "kvrb/TextInput.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <thread>

namespace kvrb {
namespace csv {
namespace {

/// The line ends in [p, end): "\n", "\r\n" and a lone "\r" once each.
std::int64_t lineEnds(const char *p, const char *end) {
  std::int64_t n = 0;
  for (; p < end; ++p)
    if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n')))
      ++n;
  return n;
}

/// Past the first line end at or after `p`; null when none is before `end`.
const char *pastLineEnd(const char *p, const char *end) {
  for (; p < end; ++p)
    if (*p == '\n' || *p == '\r') {
      if (*p == '\r' && p + 1 < end && p[1] == '\n')
        ++p;
      return p + 1 < end ? p + 1 : nullptr;
    }
  return nullptr;
}

/// Stretches a block is cut into for each thread.
constexpr std::size_t PER_THREAD = 4;

struct Stretch {
  const char *start = nullptr, *limit = nullptr;
  Stop stop{nullptr, false};
  TextFault fault;
  std::unique_ptr<Part> part;
  std::deque<std::string> unescaped; // the texts of the part's cells with escaped quotes
  std::int64_t lines = 0;
};

} // namespace

TableInput::TableInput(std::istream &in, kvr::ReadBudget &budget, std::size_t stretchBytes)
    : in_(in), budget_(budget), stretchBytes_(stretchBytes) {}

bool TableInput::fill(std::size_t want) {
  if (eof_)
    return false;
  if (start_ != 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buf_.size() < end_ + want)
    buf_.resize(end_ + want);
  std::size_t got = 0;
  try {
    while (got < want && !eof_) {
      in_.read(buf_.data() + end_ + got, static_cast<std::streamsize>(want - got));
      got += static_cast<std::size_t>(in_.gcount());
      if (in_.bad())
        throw kvr::InputError("the input could not be read");
      if (!in_)
        eof_ = true;
    }
  } catch (const kvr::InputError &) {
    throw;
  } catch (...) {
    // A stream whose exceptions() hold badbit passes its buffer's on.
    throw kvr::InputError("the input could not be read");
  }
  end_ += got;
  read_ += got;
  budget_.read(read_);
  if (!bomChecked_ && (end_ >= 3 || eof_)) {
    bomChecked_ = true;
    if (end_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0)
      start_ = 3;
  }
  return got != 0;
}

std::string_view TableInput::head(std::size_t bytes) {
  while (end_ - start_ < bytes && fill(std::max<std::size_t>(bytes, 1 << 16)))
    ;
  return std::string_view(buf_.data() + start_, std::min(bytes, end_ - start_));
}

kvr::Where TableInput::where(const char *at) const {
  const kvr::Where w =
      TextDocument::textPlace(std::string_view(blockStart_, static_cast<std::size_t>(at - blockStart_)),
                              static_cast<std::size_t>(at - blockStart_));
  return kvr::Where::atLine(blockLine_ + w.line() - 1, w.column());
}

void TableInput::run(const Dialect &d, std::size_t skipRows, const std::function<std::unique_ptr<Part>()> &makePart,
                     const std::function<void(Part &)> &take) {
  // One thread reads blocks of 16 MB.
  const std::size_t stretchBytes = stretchBytes_ != 0 ? stretchBytes_ : std::size_t(1) << 24;
  const unsigned threads = stretchBytes_ == 0 ? 1u : std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  const std::size_t block = stretchBytes * threads;
  std::size_t skip = skipRows;
  std::size_t want = block;
  for (;;) {
    while (end_ - start_ < want && fill(want - (end_ - start_)))
      ;
    const char *b = buf_.data() + start_, *e = buf_.data() + end_;
    const bool final = eof_;
    blockStart_ = b;
    // Stretches, each starting past a line end.
    std::vector<Stretch> stretches(1);
    stretches[0].start = b;
    // Several stretches a thread, taken as threads come free: a thread the
    // machine holds back delays the block by a small stretch.
    const std::size_t per = threads == 1 ? 1 : PER_THREAD;
    const std::size_t n = std::min<std::size_t>(threads * per, static_cast<std::size_t>(e - b) / (stretchBytes / per + 1) + 1);
    for (std::size_t i = 1; i < n; ++i) {
      const char *guess = b + static_cast<std::size_t>(e - b) * i / n;
      const char *s = pastLineEnd(std::max(guess, stretches.back().start), e);
      if (s == nullptr)
        break;
      if (s > stretches.back().start)
        stretches.emplace_back().start = s;
    }
    for (std::size_t i = 0; i < stretches.size(); ++i)
      stretches[i].limit = i + 1 < stretches.size() ? stretches[i + 1].start : e;
    auto tokenizeOne = [&](Stretch &s, std::size_t skipHere) {
      s.part = makePart();
      s.fault = TextFault();
      s.unescaped.clear();
      std::vector<Cell> cells;
      Part &part = *s.part;
      std::size_t skipping = skipHere;
      s.stop = tokenize(s.start, s.limit, e, final, d, cells, s.unescaped, s.fault, [&](const std::vector<Cell> &c) {
        if (skipping != 0) {
          --skipping;
          return true;
        }
        return part.row(c, s.fault);
      });
      part.finish();
      s.lines = lineEnds(s.start, s.stop.next);
    };
    if (stretches.size() == 1) {
      tokenizeOne(stretches[0], skip);
    } else {
      std::atomic<std::size_t> next{1};
      auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < stretches.size();)
          tokenizeOne(stretches[i], 0);
      };
      std::vector<std::thread> workers;
      for (std::size_t t = 1; t < std::min<std::size_t>(threads, stretches.size()); ++t)
        workers.emplace_back(work);
      tokenizeOne(stretches[0], skip);
      work();
      for (std::thread &t : workers)
        t.join();
    }
    skip = 0;
    // Each stretch where the one before ended; a stretch that guessed
    // wrong goes again from there.
    std::size_t used = stretches.size();
    for (std::size_t i = 1; i < stretches.size(); ++i) {
      const Stretch &before = stretches[i - 1];
      if (before.fault || before.stop.unfinished || before.stop.next >= e) {
        used = i;
        break;
      }
      if (before.stop.next != stretches[i].start) {
        stretches[i].start = before.stop.next;
        if (stretches[i].start >= stretches[i].limit) {
          // The stretch before took all of this one's records.
          stretches[i].part = makePart();
          stretches[i].stop = Stop{stretches[i].start, false};
          stretches[i].lines = 0;
          stretches[i].fault = TextFault();
          continue;
        }
        tokenizeOne(stretches[i], 0);
      }
    }
    stretches.resize(used);
    for (Stretch &s : stretches) {
      take(*s.part);
      if (s.fault)
        throw kvr::FormatError(where(s.fault.at), s.fault.message);
    }
    const Stop last = stretches.back().stop;
    for (const Stretch &s : stretches)
      blockLine_ += s.lines;
    start_ = static_cast<std::size_t>(last.next - buf_.data());
    if (final && !last.unfinished)
      return;
    // A record longer than the block: read on with more room.
    want = last.unfinished ? std::max(block, 2 * (end_ - start_)) : block;
  }
}

} // namespace csv
} // namespace kvrb
