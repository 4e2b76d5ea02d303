//===- Progress.h - progress lines on a terminal ----------------*- C++ -*-===//
//
// Long work shows one self-overwriting line on standard error, and only
// when standard error is a terminal and -q was not given, so logs and pipes
// never see it. Short work never shows: reading reports only every 65536
// elements, and a phase line appears only for graphs of at least that many.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_PROGRESS_H
#define KVRB_TOOLS_PROGRESS_H

#include <cstdint>
#include <string>

namespace kvrbtool {

class Progress {
public:
  /// Shows nothing when `quiet` or when standard error is no terminal.
  explicit Progress(bool quiet);
  /// Clears a line still shown.
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  /// "reading IN: N elements".
  void count(const std::string &what, std::uint64_t elements);
  /// Shows `what` while a graph of `elements` nodes and edges is worked on;
  /// nothing for a small one.
  void phase(const std::string &what, std::uint64_t elements);
  void clear();

private:
  void show(const std::string &line);

  bool enabled_;
  bool shown_ = false;
};

} // namespace kvrbtool

#endif // KVRB_TOOLS_PROGRESS_H
