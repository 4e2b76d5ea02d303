//===- StandardStreams.h - descriptors 0, 1 and 2 ---------------*- C++ -*-===//
//
// A descriptor of 0, 1 or 2 that is closed when kvrb starts gets /dev/null,
// so that no file kvrb opens later takes its number: a scratch file on
// descriptor 1 would otherwise receive what is meant for standard output.
// Reading "-" from a closed standard input, or writing "-" or `info` to a
// closed standard output, is a failure, never an empty success.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_STANDARDSTREAMS_H
#define KVRB_TOOLS_STANDARDSTREAMS_H

namespace kvrbtool {

/// Call first thing in main.
void guardStandardDescriptors();

/// Throws Failure when descriptor `fd` (0, 1 or 2) was closed at startup;
/// /dev/stdout and the like must not find the /dev/null put in its place.
void requireOpenAtStart(int fd);

/// STDIN_FILENO; throws Failure when standard input was closed at startup.
int standardInput();
/// STDOUT_FILENO; throws Failure when standard output was closed at startup.
int standardOutput();

} // namespace kvrbtool

#endif // KVRB_TOOLS_STANDARDSTREAMS_H
