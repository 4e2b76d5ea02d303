//===- OutputFile.h - output that appears only when it is whole -*- C++ -*-===//
//
// A conversion writes to a temporary file made with mkstemp in the target's
// own directory and renames it over the target only when everything was
// written; on any other way out the temporary is removed, so a failed
// conversion leaves no partial file and an existing target untouched.
//
// Standard output cannot be renamed into place, nor positioned when it is a
// pipe, so output for "-" goes to an unlinked scratch file in the temporary
// directory first and is copied out once complete.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_OUTPUTFILE_H
#define KVRB_TOOLS_OUTPUTFILE_H

#include "FdStream.h"

#include <memory>
#include <ostream>
#include <string>

namespace kvrbtool {

class OutputFile {
public:
  /// "-" is standard output. Throws Failure when the temporary cannot be made.
  explicit OutputFile(const std::string &path);
  /// Removes the temporary unless commit() went through.
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  /// Where to write; positionable.
  std::ostream &stream() { return *stream_; }
  /// errno of the first failed write to stream(); 0 if none.
  int writeError() const { return stream_->error(); }
  /// Flushes, syncs and closes the temporary, then renames it over the
  /// target (or copies it to standard output). Throws Failure on any error,
  /// naming the target.
  void commit();

private:
  void copyToStdout();

  std::string path_; // the target, "-" for standard output
  std::string temp_; // the temporary's path; empty for the scratch file
  int fd_ = -1;
  std::unique_ptr<FdStream> stream_;
  bool committed_ = false;
};

} // namespace kvrbtool

#endif // KVRB_TOOLS_OUTPUTFILE_H
