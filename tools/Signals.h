//===- Signals.h - no temporary file outlives an interrupt ------*- C++ -*-===//
//
// A conversion writes a named temporary file beside its output. SIGINT,
// SIGTERM and SIGHUP must not leave it behind: once removeTempOnSignals()
// ran, each of them removes the registered temporary and then ends the
// process by the same signal, with the default action, so a shell sees
// status 128 + N. A signal that was ignored when kvrb started (nohup)
// stays ignored.
//
// The temporary is created, registered, renamed and unregistered while the
// three signals are blocked (SignalBlock), so a signal never finds a name
// that is half made or already put in place.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_SIGNALS_H
#define KVRB_TOOLS_SIGNALS_H

#include <signal.h>

namespace kvrbtool {

void removeTempOnSignals();

/// The file a signal removes; null for none. `path` is borrowed until it is
/// replaced. Call with the signals blocked.
void setSignalTemp(const char *path);

/// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime; one that comes
/// meanwhile is delivered when it ends.
class SignalBlock {
public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock &) = delete;
  SignalBlock &operator=(const SignalBlock &) = delete;

private:
  sigset_t previous_;
};

} // namespace kvrbtool

#endif // KVRB_TOOLS_SIGNALS_H
