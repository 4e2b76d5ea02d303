//===- OrderedBlocks.cpp - text made in blocks on threads, taken in order -===//
#include "kvrb/OrderedBlocks.h"

#include "kvrb/Format.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kvrb {
namespace {

/// The state the workers and the taker share; every field below `m` is
/// guarded by it.
class Pipeline {
public:
  Pipeline(std::size_t count, unsigned threads, const std::function<void(std::size_t, std::string &)> &make)
      : count_(count), ahead_(2 * std::size_t(threads)), make_(make), texts_(ahead_), ready_(ahead_, false) {}

  /// Starts `threads` workers; a failure to start one stops those started.
  void start(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
      workers_.emplace_back([this] { work(); });
  }

  /// Block k's text, once made; null when a worker failed.
  const std::string *wait(std::size_t k) {
    std::unique_lock<std::mutex> lock(m_);
    made_.wait(lock, [&] { return stop_ || ready_[k % ahead_]; });
    return stop_ ? nullptr : &texts_[k % ahead_];
  }

  /// Block k is taken: its slot goes to block k + ahead.
  void taken(std::size_t k) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(m_);
      ready_[k % ahead_] = false;
      ++taken_;
      // A worker waits only for a slot when none is free; waking each one
      // as one slot frees costs the taker its processor under load, so the
      // waiting ones go on together once half the slots are free. The
      // taker waits for a block no worker makes only with every slot free.
      wake = taken_ + ahead_ - next_ == ahead_ / 2;
    }
    if (wake)
      took_.notify_all();
  }

  /// Stops and joins the workers; rethrows a worker's fault.
  void finish() {
    halt();
    if (fault_)
      std::rethrow_exception(fault_);
  }

  ~Pipeline() { halt(); }

private:
  void halt() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    took_.notify_all();
    made_.notify_all();
    for (std::thread &t : workers_)
      t.join();
    workers_.clear();
  }

  void work() {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock<std::mutex> lock(m_);
        took_.wait(lock, [&] { return stop_ || next_ == count_ || next_ < taken_ + ahead_; });
        if (stop_ || next_ == count_)
          return;
        k = next_++;
      }
      // The slot is this worker's alone: its block before was taken.
      std::string &text = texts_[k % ahead_];
      text.clear();
      try {
        make_(k, text);
      } catch (...) {
        {
          std::lock_guard<std::mutex> lock(m_);
          if (!fault_)
            fault_ = std::current_exception();
          stop_ = true;
        }
        made_.notify_all();
        took_.notify_all();
        return;
      }
      {
        std::lock_guard<std::mutex> lock(m_);
        ready_[k % ahead_] = true;
      }
      made_.notify_one(); // the taker alone waits for blocks
    }
  }

  const std::size_t count_, ahead_;
  const std::function<void(std::size_t, std::string &)> &make_;
  std::vector<std::string> texts_; // slot k % ahead_ holds block k
  std::mutex m_;
  std::condition_variable made_, took_;
  std::vector<bool> ready_;  // slot k % ahead_ holds block k, made, not yet taken
  std::size_t next_ = 0;     // the next block a worker makes
  std::size_t taken_ = 0;    // blocks taken; next_ < taken_ + ahead_ when a worker may go on
  bool stop_ = false;        // set by a fault or the end
  std::exception_ptr fault_; // the first worker's throw
  std::vector<std::thread> workers_;
};

} // namespace

void inOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, std::string &)> &make,
             const std::function<void(std::string_view)> &take) {
  assert(threads > 0 && "a worker makes the blocks");
  Pipeline p(count, threads, make);
  p.start(threads);
  for (std::size_t k = 0; k < count; ++k) {
    const std::string *text = p.wait(k);
    if (text == nullptr)
      break;
    take(*text);
    p.taken(k);
  }
  p.finish();
}

void StagedOutput::put(std::string_view bytes) {
  os_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!os_)
    throw WriteError(failure_);
}

void rowsInOrder(std::size_t count, bool parallel, const std::function<void(std::string &, std::size_t)> &row,
                 const std::function<void(std::string_view)> &take) {
  const std::size_t blocks = (count + ROWS_PER_BLOCK - 1) / ROWS_PER_BLOCK;
  auto make = [&](std::size_t b, std::string &text) {
    const std::size_t end = std::min(count, (b + 1) * ROWS_PER_BLOCK);
    for (std::size_t k = b * ROWS_PER_BLOCK; k < end; ++k)
      row(text, k);
  };
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>(blocks, std::min(MAX_THREADS, std::thread::hardware_concurrency())));
  if (parallel && threads > 1) {
    inOrder(blocks, threads, make, take);
    return;
  }
  std::string text;
  for (std::size_t b = 0; b < blocks; ++b) {
    text.clear();
    make(b, text);
    take(text);
  }
}

} // namespace kvrb
