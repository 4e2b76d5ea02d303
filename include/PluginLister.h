//===- PluginLister.h - the host's plugin registry --------------*- C++ -*-===//
//
// One registry per process, kept in kavro-core so that the host and every
// plugin library see the same one. A library registers its factory while it
// loads; the registry keeps the factory (borrowed: it lives as long as its
// library stays loaded) and a copy of the plugin's metadata.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_PLUGINLISTER_H
#define KVR_PLUGINLISTER_H

#include "Plugin.h"

#include <memory>
#include <string>
#include <vector>

namespace kvr {

/// A plugin's metadata, copied at registration.
struct PluginInfo {
  std::string name, category, group, author, date, info, release, kavroRelease, icon;
};

class PluginLister {
public:
  /// Registers `factory` under the name of the plugin it makes (asked of a
  /// plugin object made with a null context). A second registration of the
  /// same name is refused with a line on error().
  static void registerPlugin(FactoryInterface *factory);
  static PluginLister &instance();

  /// Registered plugin names, in registration order.
  std::vector<std::string> availablePlugins() const;
  bool pluginExists(const std::string &name) const;
  /// Throws std::out_of_range for an unknown name.
  const PluginInfo &pluginInformation(const std::string &name) const;
  /// A new plugin object made by the registered factory; null for an
  /// unknown name.
  std::unique_ptr<Plugin> getPluginObject(const std::string &name, PluginContext *context) const;

private:
  PluginLister() = default;
  struct Entry {
    FactoryInterface *factory;
    PluginInfo info;
  };
  std::vector<Entry> entries_;
};

} // namespace kvr

#endif // KVR_PLUGINLISTER_H
