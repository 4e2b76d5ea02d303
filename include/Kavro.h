//===- Kavro.h - host-wide settings -----------------------------*- C++ -*-===//
#ifndef KVR_KAVRO_H
#define KVR_KAVRO_H

#include <string>

namespace kvr {

/// The host release plugins are built for.
constexpr const char *KAVRO_RELEASE = "4.5";

/// The host's bitmap directory, where its icons and textures live. A setting:
/// it starts as "/usr/share/kavro/bitmaps/" and the host may change it. The
/// plugin reads it as an export starts; kvrb::exportWithPlugin gives it the
/// directory of one export at a time, and readers take theirs as an option
/// (kvrb/ViewPaths.h).
extern std::string KavroBitmapDir;

} // namespace kvr

#endif // KVR_KAVRO_H
