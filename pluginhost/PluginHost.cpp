//===- PluginHost.cpp - loading the export plugin as the host does --------===//
#include "kvrb/PluginHost.h"

#include "Kavro.h"
#include "Plugin.h"
#include "PluginLister.h"

#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace kvrb {

namespace {

/// Held by an export for as long as it has the host's setting.
std::mutex settingMutex;

/// Gives kvr::KavroBitmapDir `dir` for its life, and then its value back.
class BitmapDirSetting {
public:
  explicit BitmapDirSetting(const std::string &dir) : saved_(kvr::KavroBitmapDir) { kvr::KavroBitmapDir = dir; }
  ~BitmapDirSetting() { kvr::KavroBitmapDir.swap(saved_); }
  BitmapDirSetting(const BitmapDirSetting &) = delete;
  BitmapDirSetting &operator=(const BitmapDirSetting &) = delete;

private:
  std::string saved_;
};

} // namespace

// Brings the export plugin into the process and runs one export with it. loadPlugin has to succeed
// before exportWithPlugin, which fetches its plugin object from the same registry that loadPlugin
// has checked.
void loadPlugin(const std::string &dir) {
  std::string path = dir + "/" + PLUGIN_FILE;
  if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
    throw PluginError(std::string("cannot load the plugin: ") + ::dlerror());
  if (!kvr::PluginLister::instance().pluginExists(PLUGIN_NAME))
    throw PluginError(path + " does not register the plugin \"" + PLUGIN_NAME + "\"");
}

bool exportWithPlugin(kvr::Graph &g, std::ostream &os, const std::string &bitmapDir) {
  kvr::SimplePluginProgress progress;
  kvr::DataSet parameters;
  kvr::AlgorithmContext context(&g, &parameters, &progress);
  std::unique_ptr<kvr::Plugin> plugin = kvr::PluginLister::instance().getPluginObject(PLUGIN_NAME, &context);
  auto *exporter = dynamic_cast<kvr::ExportModule *>(plugin.get());
  if (exporter == nullptr)
    throw PluginError(std::string("the plugin \"") + PLUGIN_NAME + "\" is not an export plugin");
  std::lock_guard<std::mutex> lock(settingMutex);
  BitmapDirSetting setting(bitmapDir);
  return exporter->exportGraph(os);
}

std::string hostBitmapDir() {
  std::lock_guard<std::mutex> lock(settingMutex);
  return kvr::KavroBitmapDir;
}

} // namespace kvrb
