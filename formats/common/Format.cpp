//===- Format.cpp - what formats share in naming files --------------------===//
#include "kvrb/Format.h"

#include <cctype>

namespace kvrb {

bool hasExtension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size())
    return false;
  path.remove_prefix(path.size() - extension.size());
  for (std::size_t i = 0; i < path.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(path[i])) != extension[i])
      return false;
  return true;
}

} // namespace kvrb
