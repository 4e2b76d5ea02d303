//===- StandardStreams.cpp - descriptors 0, 1 and 2 -----------------------===//
#include "StandardStreams.h"

#include "Errors.h"

#include <cerrno>
#include <fcntl.h>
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

int standardInput() {
  if (closedAtStart[STDIN_FILENO])
    throw Failure("cannot read standard input: it is closed");
  return STDIN_FILENO;
}

int standardOutput() {
  if (closedAtStart[STDOUT_FILENO])
    throw Failure("cannot write to standard output: it is closed");
  return STDOUT_FILENO;
}

} // namespace kvrbtool
