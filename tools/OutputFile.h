//===- OutputFile.h - output that appears only when it is whole -*- C++ -*-===//
//
// Where `kvrb convert` puts its output, by what OUT is:
//
//   a regular file, or none yet   the output goes to a temporary file made
//                                 beside it and renamed over it once
//                                 whole; an existing file's permission bits
//                                 and owner carry over where the process
//                                 may keep them. Another hard link to the
//                                 old file keeps the old content.
//   a symbolic link               followed to its final target (a chain,
//                                 relative links, a dangling link); the
//                                 target is what is replaced, the links
//                                 stay links.
//   "-", or anything else         never replaced: a FIFO, a device, the
//   (FIFO, device, /proc/self/    file behind a /proc/self/fd link is
//   fd/N)                         opened for writing and gets the finished
//                                 bytes, copied from an unlinked scratch
//                                 file in TMPDIR (the plugin positions its
//                                 stream, which a pipe cannot do).
//
// On any way out but commit() nothing is put in place and the temporary is
// removed (by the signal handler, on SIGINT, SIGTERM or SIGHUP).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_OUTPUTFILE_H
#define KVRB_TOOLS_OUTPUTFILE_H

#include "FdStream.h"

#include <memory>
#include <ostream>
#include <string>

namespace kvrbtool {

/// A descriptor that is closed with its owner; -1 for none.
class OwnedFd {
public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd &) = delete;
  OwnedFd &operator=(const OwnedFd &) = delete;
  OwnedFd(OwnedFd &&other) noexcept : fd_(other.release()) {}
  OwnedFd &operator=(OwnedFd &&other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  /// Hands the descriptor over; the caller closes it.
  int release() noexcept;
  void reset() noexcept;

private:
  int fd_ = -1;
};

class OutputFile {
public:
  /// "-" is standard output. Opens or creates what the output needs;
  /// throws Failure when that fails.
  explicit OutputFile(const std::string &path);
  /// Removes the temporary unless commit() went through.
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  /// OUT for messages: the path, or "standard output".
  const std::string &name() const { return name_; }
  /// Where to write; positionable.
  std::ostream &stream() { return *stream_; }
  /// Throws Failure with the cause when a write to stream() failed with a
  /// system error, naming the file written: OUT, or the scratch file and
  /// its place.
  void checkWritten() const;
  /// Puts the whole output in place: renames the temporary over the target,
  /// or copies the scratch file to the opened OUT. Throws Failure on any
  /// error, naming OUT.
  void commit();

private:
  void openTarget();
  void copyOut();
  void putInPlace();

  std::string path_;   // OUT as given
  std::string name_;   // OUT for messages
  std::string target_; // the regular file replaced; empty when written through
  std::string temp_;   // the temporary beside target_; empty when none
  std::string scratch_; // the scratch file and its place, for messages; empty when none
  OwnedFd file_;       // the temporary or the scratch file
  OwnedFd sink_;       // the opened OUT that gets the scratch file's bytes
  bool toStdout_ = false;
  std::unique_ptr<FdStream> stream_;
};

} // namespace kvrbtool

#endif // KVRB_TOOLS_OUTPUTFILE_H
