//===- Signals.cpp - no temporary file outlives an interrupt --------------===//
#include "Signals.h"

#include <atomic>
#include <unistd.h>

namespace kvrbtool {
namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler: a lock-free atomic is safe to use there.
std::atomic<const char *> signalTemp{nullptr};
static_assert(std::atomic<const char *>::is_always_lock_free, "the handler reads it");

sigset_t theSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int s : SIGNALS)
    ::sigaddset(&set, s);
  return set;
}

extern "C" void removeTempAndDie(int sig) {
  // Only async-signal-safe calls from here on.
  if (const char *p = signalTemp.load())
    ::unlink(p);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, sig);
  // The signal is blocked while its handler runs; unblocked, the raised one
  // ends the process.
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

void removeTempOnSignals() {
  struct sigaction action = {};
  action.sa_handler = removeTempAndDie;
  action.sa_mask = theSignals();
  for (int s : SIGNALS) {
    struct sigaction old = {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    ::sigaction(s, &action, nullptr);
  }
}

void setSignalTemp(const char *path) { signalTemp.store(path); }

SignalBlock::SignalBlock() {
  sigset_t set = theSignals();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

} // namespace kvrbtool
