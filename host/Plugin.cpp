//===- Plugin.cpp - the host's plugin base classes -------------------------===//
//
// The out-of-line destructors anchor the type identity of these classes in
// kavro-core (see Plugin.h).
//
//===----------------------------------------------------------------------===//
#include "Plugin.h"

#include <cstddef>

namespace kvr {

namespace {

/// The `index`-th dot-separated part of `release`, "0" when it is missing or
/// empty: part 1 of "4.5" is "5", part 1 of "4" is "0".
std::string releasePart(const std::string &release, unsigned int index) {
  std::size_t begin = 0;
  for (unsigned int i = 0; i < index; ++i) {
    begin = release.find('.', begin);
    if (begin == std::string::npos)
      return "0";
    ++begin;
  }
  std::size_t end = release.find('.', begin);
  std::string part = release.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  return part.empty() ? "0" : part;
}

} // namespace

PluginContext::~PluginContext() = default;
FactoryInterface::~FactoryInterface() = default;
Plugin::~Plugin() = default;

std::string Plugin::icon() const { return ":/kavro/gui/icons/logo32x32.png"; }
std::string Plugin::major() const { return releasePart(release(), 0); }
std::string Plugin::minor() const { return releasePart(release(), 1); }
std::string Plugin::kavroMajor() const { return releasePart(kavroRelease(), 0); }
std::string Plugin::kavroMinor() const { return releasePart(kavroRelease(), 1); }

ExportModule::ExportModule(const PluginContext *context)
    : graph(nullptr), pluginProgress(nullptr), dataSet(nullptr) {
  // A context of another kind carries nothing an export can use.
  if (const auto *ac = dynamic_cast<const AlgorithmContext *>(context)) {
    graph = ac->graph;
    pluginProgress = ac->pluginProgress;
    dataSet = ac->dataSet;
  }
}

ExportModule::~ExportModule() = default;

} // namespace kvr
