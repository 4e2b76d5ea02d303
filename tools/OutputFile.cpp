//===- OutputFile.cpp - output that appears only when it is whole ---------===//
#include "OutputFile.h"

#include "Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvrbtool {
namespace {

std::string directoryOf(const std::string &path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// mkstemp makes the file 0600; the target gets the usual 0666 less the
/// umask, as a plain open would give it.
void giveUsualMode(int fd) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

/// A new file from a mkstemp template; the template becomes its name.
int makeTemp(std::string &path, const std::string &what) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    failWithErrno("cannot create a temporary file for " + what, errno);
  path = name.data();
  return fd;
}

} // namespace

void failWithErrno(const std::string &what, int err) { throw Failure(what + ": " + std::strerror(err)); }

OutputFile::OutputFile(const std::string &path) : path_(path) {
  if (path == "-") {
    const char *dir = std::getenv("TMPDIR");
    std::string scratch = std::string(dir != nullptr && *dir != '\0' ? dir : P_tmpdir) + "/kvrb.XXXXXX";
    fd_ = makeTemp(scratch, "standard output");
    ::unlink(scratch.c_str());
  } else {
    temp_ = directoryOf(path) + "/." + baseName(path) + ".XXXXXX";
    fd_ = makeTemp(temp_, path);
    giveUsualMode(fd_);
  }
  stream_ = std::make_unique<FdStream>(fd_);
}

OutputFile::~OutputFile() {
  stream_.reset(); // its buffer still writes to fd_
  if (fd_ >= 0)
    ::close(fd_);
  if (!committed_ && !temp_.empty())
    ::unlink(temp_.c_str());
}

void OutputFile::copyToStdout() {
  if (::lseek(fd_, 0, SEEK_SET) < 0)
    failWithErrno("cannot read back the output", errno);
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      failWithErrno("cannot read back the output", errno);
    if (n == 0)
      return;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(STDOUT_FILENO, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      if (w < 0)
        failWithErrno("cannot write to standard output", errno);
      done += w;
    }
  }
}

void OutputFile::commit() {
  std::string target = path_ == "-" ? std::string("standard output") : path_;
  stream_->flush();
  if (stream_->error() != 0)
    failWithErrno("cannot write " + target, stream_->error());
  if (!*stream_)
    throw Failure("cannot write " + target);
  if (path_ == "-") {
    copyToStdout();
    committed_ = true;
    return;
  }
  if (::fsync(fd_) != 0)
    failWithErrno("cannot write " + target, errno);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0)
    failWithErrno("cannot write " + target, errno);
  if (::rename(temp_.c_str(), path_.c_str()) != 0)
    failWithErrno("cannot put the output in place as " + target, errno);
  committed_ = true;
}

} // namespace kvrbtool
