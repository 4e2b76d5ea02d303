//===- Kavro.cpp - host-wide settings --------------------------------------===//
#include "Kavro.h"

namespace kvr {

std::string KavroBitmapDir = "/usr/share/kavro/bitmaps/";

} // namespace kvr
