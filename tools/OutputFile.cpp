//===- OutputFile.cpp - output that appears only when it is whole ---------===//
#include "OutputFile.h"

#include "Errors.h"
#include "Signals.h"
#include "StandardStreams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace kvrbtool {
namespace {

/// What the kernel follows before it gives up on a chain of links.
constexpr int MAX_LINKS = 40;
/// ".NAME.XXXXXX" adds this much to NAME.
constexpr std::size_t TEMP_EXTRA = 8;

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

/// The longest name the directory takes.
std::size_t nameMax(const std::string &dir) {
  long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : NAME_MAX;
}

/// True when the link itself lives in /proc: a link such as /proc/self/fd/1
/// stands for an open file, not for a path that could be replaced.
bool isProcLink(const std::string &link) {
  OwnedFd fd(::open(link.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct statfs fs;
  return fd.get() >= 0 && ::fstatfs(fd.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

/// The descriptor of this process that the /proc link `link` stands for
/// (/proc/self/fd/1, where /dev/stdout leads), or -1.
int ownDescriptor(const std::string &link) {
  std::string dir = directoryOf(link), base = baseName(link);
  bool own = dir == "/proc/self/fd" || dir == "/proc/thread-self/fd" ||
             dir == "/proc/" + std::to_string(::getpid()) + "/fd";
  if (!own || base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(base);
}

/// Where the chain of links at `path` ends: the first name that is no link
/// (or does not exist), or a /proc link, which `throughProc` then tells.
std::string followLinks(const std::string &path, bool &throughProc) {
  throughProc = false;
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT)
        return p;
      failWithErrno("cannot use " + path, errno);
    }
    if (!S_ISLNK(st.st_mode))
      return p;
    if (isProcLink(p)) {
      throughProc = true;
      return p;
    }
    if (hops == MAX_LINKS)
      failWithErrno("cannot use " + path, ELOOP);
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0)
      failWithErrno("cannot use " + path, errno);
    if (static_cast<std::size_t>(n) == buf.size()) {
      --hops; // the link grew meanwhile; read it again
      continue;
    }
    std::string link(buf.data(), static_cast<std::size_t>(n));
    // A relative link is relative to the directory that holds it.
    p = link.front() == '/' ? link : directoryOf(p) + "/" + link;
  }
}

/// mkstemp makes the file 0600; a new target gets the usual 0666 less the
/// umask, as a plain open would give it.
void giveUsualMode(int fd) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

/// The old file's owner, group and permission bits, as far as the process
/// may give them; set-user-ID and set-group-ID only with the owner and group
/// they belong to.
void keepOwnerAndMode(int fd, const struct stat &old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0)
    ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  mode_t mode = old.st_mode & 07777;
  struct stat now;
  bool known = ::fstat(fd, &now) == 0;
  if (!known || now.st_uid != old.st_uid)
    mode &= ~mode_t(S_ISUID);
  if (!known || now.st_gid != old.st_gid)
    mode &= ~mode_t(S_ISGID);
  ::fchmod(fd, mode);
}

/// A new file from the mkstemp template `name`, which becomes its name.
int makeTemp(std::string &name) {
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd >= 0)
    name = buf.data();
  return fd;
}

/// An unlinked file in TMPDIR (else P_tmpdir) for output `forName`; `where`
/// names the file and its place for messages.
int makeScratch(const std::string &forName, std::string &where) {
  const char *tmpdir = std::getenv("TMPDIR");
  bool fromEnv = tmpdir != nullptr && *tmpdir != '\0';
  std::string dir = fromEnv ? tmpdir : P_tmpdir;
  where = "the scratch file for " + forName + " in " + (fromEnv ? "TMPDIR " + dir : dir);
  std::string name = dir + "/kvrb.XXXXXX";
  SignalBlock block; // no signal between creating and unlinking it
  int fd = makeTemp(name);
  if (fd < 0)
    failWithErrno("cannot create " + where, errno);
  ::unlink(name.c_str());
  return fd;
}

/// A stream socket connected to the socket file at `path`.
int connectTo(const std::string &path) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path)
    failWithErrno("cannot connect to " + path, ENAMETOOLONG);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  OwnedFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.get() < 0 || ::connect(s.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
    failWithErrno("cannot connect to " + path, errno);
  return s.release();
}

} // namespace

void failWithErrno(const std::string &what, int err) { throw Failure(what + ": " + std::strerror(err)); }

int OwnedFd::release() noexcept {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void OwnedFd::reset() noexcept {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

OutputFile::OutputFile(const std::string &path) : path_(path) {
  if (path == "-") {
    name_ = "standard output";
    toStdout_ = true;
    standardOutput(); // fails for a closed one
    file_ = OwnedFd(makeScratch(name_, scratch_));
  } else {
    // An empty name names no file, as open() finds; as a target it would
    // make a temporary in the working directory and fail on the rename.
    if (path.empty())
      failWithErrno("cannot write to an empty file name", ENOENT);
    name_ = path;
    openTarget();
  }
  stream_ = std::make_unique<FdStream>(file_.get());
}

void OutputFile::openTarget() {
  bool throughProc = false;
  std::string end = followLinks(path_, throughProc);
  if (throughProc)
    requireOpenAtStart(ownDescriptor(end));
  struct stat st;
  bool exists = ::stat(end.c_str(), &st) == 0;
  if (!exists && errno != ENOENT)
    failWithErrno("cannot use " + name_, errno);
  if (exists && S_ISDIR(st.st_mode))
    throw Failure(name_ + " is a directory");
  if (exists && (throughProc || !S_ISREG(st.st_mode))) {
    // Never replaced: opened now, so that an unwritable one fails before
    // the work; a FIFO waits here for its reader. A regular file behind a
    // /proc link is appended to, as its descriptor would be.
    int fd = S_ISSOCK(st.st_mode) ? connectTo(end)
                                  : ::open(end.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC |
                                                            (S_ISREG(st.st_mode) ? O_APPEND : 0));
    if (fd < 0)
      failWithErrno("cannot open " + name_, errno);
    sink_ = OwnedFd(fd);
    file_ = OwnedFd(makeScratch(name_, scratch_));
    return;
  }
  target_ = end;
  std::string dir = directoryOf(end), base = baseName(end);
  std::size_t room = nameMax(dir) - std::min(nameMax(dir), TEMP_EXTRA);
  std::string name = dir + "/." + base.substr(0, room) + ".XXXXXX";
  {
    SignalBlock block;
    int fd = makeTemp(name);
    if (fd < 0)
      failWithErrno("cannot create a temporary file for " + name_, errno);
    file_ = OwnedFd(fd);
    temp_ = name;
    setSignalTemp(temp_.c_str());
  }
  if (exists)
    keepOwnerAndMode(file_.get(), st);
  else
    giveUsualMode(file_.get());
}

OutputFile::~OutputFile() {
  stream_.reset(); // its buffer still writes to file_
  file_.reset();
  if (!temp_.empty()) {
    SignalBlock block;
    ::unlink(temp_.c_str());
    setSignalTemp(nullptr);
  }
}

void OutputFile::checkWritten() const {
  if (stream_->error() != 0)
    failWithErrno("cannot write " + (scratch_.empty() ? name_ : scratch_), stream_->error());
}

void OutputFile::copyOut() {
  int out = toStdout_ ? STDOUT_FILENO : sink_.get();
  std::string what = toStdout_ ? std::string("cannot write to standard output") : "cannot write " + name_;
  if (::lseek(file_.get(), 0, SEEK_SET) < 0)
    failWithErrno("cannot read back " + scratch_, errno);
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(file_.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      failWithErrno("cannot read back " + scratch_, errno);
    if (n == 0)
      break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      if (w < 0)
        failWithErrno(what, errno);
      done += w;
    }
  }
  if (!toStdout_ && ::close(sink_.release()) != 0)
    failWithErrno(what, errno);
}

void OutputFile::putInPlace() {
  std::string what = "cannot write " + name_;
  if (::fsync(file_.get()) != 0)
    failWithErrno(what, errno);
  if (::close(file_.release()) != 0)
    failWithErrno(what, errno);
  SignalBlock block;
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    failWithErrno("cannot put the output in place as " + name_, errno);
  setSignalTemp(nullptr);
  temp_.clear();
}

void OutputFile::commit() {
  stream_->flush();
  checkWritten();
  if (stream_->fail())
    throw Failure("cannot write " + name_);
  if (target_.empty())
    copyOut();
  else
    putInPlace();
}

} // namespace kvrbtool
