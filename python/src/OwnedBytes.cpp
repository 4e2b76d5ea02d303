//===- OwnedBytes.cpp - bytes the module owns for a read ------------------===//
#include "OwnedBytes.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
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

/// Mappings of loads that ended, kept for the next ones. Fresh memory costs
/// a fault and the kernel's zeroing of every page, a third of reading a
/// file, and reads in several threads pay it side by side on the one memory
/// bus. A kept mapping's pages are the kernel's to take back (MADV_FREE):
/// under memory pressure it does, and a page it took is fresh again on the
/// next write. Process-wide, shared by every thread.
class Spares {
public:
  /// Takes the smallest kept mapping of at least `length` bytes, its
  /// start and length into `data` and `capacity`; false when none is kept.
  bool take(std::size_t length, void *&data, std::size_t &capacity) {
    std::lock_guard<std::mutex> hold(lock_);
    Mapping *best = nullptr;
    for (Mapping &k : kept_)
      if (k.data != nullptr && k.length >= length && (best == nullptr || k.length < best->length))
        best = &k;
    if (best == nullptr)
      return false;
    data = best->data;
    capacity = best->length;
    *best = Mapping{};
    return true;
  }

  /// Keeps the mapping at `data` for a later load, or unmaps it: a small one
  /// costs little fresh, and the KEPT largest are held.
  void give(void *data, std::size_t length) {
    Mapping out{data, length};
    if (length >= WORTH_KEEPING && ::madvise(data, length, MADV_FREE) == 0) {
      std::lock_guard<std::mutex> hold(lock_);
      Mapping *smallest = std::min_element(std::begin(kept_), std::end(kept_),
                                           [](const Mapping &x, const Mapping &y) { return x.length < y.length; });
      if (smallest->length < length)
        std::swap(*smallest, out);
    }
    if (out.data != nullptr)
      ::munmap(out.data, out.length);
  }

private:
  struct Mapping {
    void *data = nullptr;
    std::size_t length = 0; // 0 for an empty slot
  };
  static constexpr std::size_t KEPT = 4;                             // one each for a few threads reading at once
  static constexpr std::size_t WORTH_KEEPING = std::size_t(2) << 20; // a huge page
  std::mutex lock_;
  Mapping kept_[KEPT]; // guarded by lock_
};

Spares &spares() {
  // Never destroyed: another thread may still be loading while the process exits.
  static Spares *const kept = new Spares;
  return *kept;
}

} // namespace

OwnedBytes::~OwnedBytes() {
  if (data_ != nullptr)
    spares().give(data_, capacity_);
}

bool OwnedBytes::reuse(std::size_t capacity) {
  assert(data_ == nullptr && "only a fresh OwnedBytes takes a kept mapping");
  return spares().take(capacity, data_, capacity_);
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
  // A kept mapping with room for all of it, else a fresh one for the start.
  if (!reuse(want) && !grow(startSize))
    return Outcome::Failed;
  bool startChecked = false;
  for (;;) {
    if (size_ == capacity_ && !grow(std::max(2 * capacity_, want)))
      return Outcome::Failed;
    const std::size_t upTo = startChecked ? capacity_ : std::min(capacity_, startSize);
    ssize_t n = ::read(file.fd, static_cast<char *>(data_) + size_, upTo - size_);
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
  if (!reuse(size) && !grow(std::max<std::size_t>(size, 1)))
    return Outcome::Failed;
  std::memcpy(data_, data, size);
  size_ = size;
  return Outcome::Loaded;
}

} // namespace kvrbpy

