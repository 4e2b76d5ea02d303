//===- SystemPath.h - paths and errno as Python gives them ------*- C++ -*-===//
#ifndef KVRB_PYTHON_SYSTEMPATH_H
#define KVRB_PYTHON_SYSTEMPATH_H

#include <pybind11/pybind11.h>

#include <string>

namespace kvrbpy {

/// A path as the system takes it, from a str (encoded as Python encodes
/// file names, so a name that is not UTF-8 is kept), bytes or os.PathLike.
/// As open() does, an embedded NUL, which would cut the name short, is a
/// ValueError and "" is FileNotFoundError.
std::string systemPath(pybind11::handle path);

/// Raises the OSError subclass of `error` (FileNotFoundError, ...) naming
/// `path`, or no file when null; KeyboardInterrupt and the like for EINTR
/// when a signal handler raises.
[[noreturn]] void raiseErrno(int error, const char *path);

} // namespace kvrbpy

#endif // KVRB_PYTHON_SYSTEMPATH_H
