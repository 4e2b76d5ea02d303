//===- Error.h - the host's diagnostic stream -------------------*- C++ -*-===//
#ifndef KVR_ERROR_H
#define KVR_ERROR_H

#include <ostream>

namespace kvr {

/// The host's stream for diagnostics: std::cerr unless redirected.
std::ostream &error();

/// Redirects error() to `os` (borrowed, must outlive its use); null restores
/// std::cerr. Returns the previous redirection, null for std::cerr.
std::ostream *setErrorStream(std::ostream *os);

} // namespace kvr

#endif // KVR_ERROR_H
