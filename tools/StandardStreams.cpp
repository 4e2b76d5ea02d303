//===- StandardStreams.cpp - descriptors 0, 1 and 2 -----------------------===//
#include "StandardStreams.h"

#include "Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kvrbtool {
namespace {

bool closedAtStart[3] = {false, false, false};

} // namespace

void guardStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    closedAtStart[fd] = true;
    // The lower ones are open by now, so open() hands out `fd` itself. Read
    // only for 1 and 2 too: a stray write there fails instead of vanishing.
    int got = ::open("/dev/null", O_RDONLY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

void requireOpenAtStart(int fd) {
  static const char *const WHAT[] = {"cannot read standard input", "cannot write to standard output",
                                     "cannot write to standard error"};
  if (fd >= 0 && fd < 3 && closedAtStart[fd])
    throw Failure(std::string(WHAT[fd]) + ": it is closed");
}

int standardInput() {
  requireOpenAtStart(STDIN_FILENO);
  return STDIN_FILENO;
}

int standardOutput() {
  requireOpenAtStart(STDOUT_FILENO);
  return STDOUT_FILENO;
}

} // namespace kvrbtool
