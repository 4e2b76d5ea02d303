//===- PluginHost.cpp - loading the export plugin as the host does --------===//
#include "kvrb/PluginHost.h"

#include "Plugin.h"
#include "PluginLister.h"

#include <dlfcn.h>
#include <memory>

namespace kvrb {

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

bool exportWithPlugin(kvr::Graph &g, std::ostream &os) {
  kvr::SimplePluginProgress progress;
  kvr::DataSet parameters;
  kvr::AlgorithmContext context(&g, &parameters, &progress);
  std::unique_ptr<kvr::Plugin> plugin = kvr::PluginLister::instance().getPluginObject(PLUGIN_NAME, &context);
  auto *exporter = dynamic_cast<kvr::ExportModule *>(plugin.get());
  // Casting a null pointer gives null too, so a registry that hands back no object ends in this
  // same error.
  if (exporter == nullptr)
    throw PluginError(std::string("the plugin \"") + PLUGIN_NAME + "\" is not an export plugin");
  return exporter->exportGraph(os);
}

} // namespace kvrb
