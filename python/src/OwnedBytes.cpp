//===- OwnedBytes.cpp - bytes the module owns for a read ------------------===//
#include "OwnedBytes.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrbpy {

namespace {

/// Closes a descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

OwnedBytes::~OwnedBytes() {
  if (data_ != nullptr)
    ::munmap(data_, capacity_);
}

bool OwnedBytes::grow(std::size_t capacity) {
  void *p = data_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) {
    error_ = errno;
    return false;
  }
  // Only advice: without huge pages the load is just slower.
  ::madvise(p, capacity, MADV_HUGEPAGE);
  data_ = p;
  capacity_ = capacity;
  return true;
}

OwnedBytes::Outcome OwnedBytes::load(const std::string &path, std::size_t startSize, StartCheck checkStart) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
    error_ = errno;
    return Outcome::Failed;
  }
  // The start comes first, alone, so that an input that is no .kvrb (a
  // large file, an endless device) is refused before the rest is loaded.
  // Then a regular file gets room for its size and one byte more, so that
  // its end is seen without growing; a file that grows meanwhile is read to
  // its new end. A FIFO or a device says nothing of its size: it gets 64
  // KiB, a pipe's buffer, and grows twofold. It is read here, on the
  // descriptor already open: closing it and opening the name again would
  // lose what a FIFO's writer has sent and wait for a writer that never
  // comes.
  assert(startSize > 0 && "the start is checked before the rest is read");
  const std::size_t want = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t(64) << 10;
  if (!grow(startSize))
    return Outcome::Failed;
  bool startChecked = false;
  for (;;) {
    if (size_ == capacity_ && !grow(std::max(2 * capacity_, want)))
      return Outcome::Failed;
    ssize_t n = ::read(file.fd, static_cast<char *>(data_) + size_, capacity_ - size_);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error_ = errno;
      return Outcome::Failed;
    }
    if (n == 0)
      return Outcome::Loaded;
    size_ += static_cast<std::size_t>(n);
    if (!startChecked && size_ >= startSize) {
      checkStart(data_);
      startChecked = true;
    }
  }
}

OwnedBytes::Outcome OwnedBytes::copy(const void *data, std::size_t size) {
  assert(data_ == nullptr && "call once");
  if (!grow(std::max<std::size_t>(size, 1)))
    return Outcome::Failed;
  std::memcpy(data_, data, size);
  size_ = size;
  return Outcome::Loaded;
}

} // namespace kvrbpy

