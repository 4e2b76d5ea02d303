//===- PluginHost.cpp - loading the export plugin as the host does --------===//
#include "PluginHost.h"

#include "Errors.h"

#include "Plugin.h"
#include "PluginLister.h"

#include <dlfcn.h>
#include <limits.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrbtool {
namespace {

// Picks the plugin's directory, loads the library from it and runs its exporter on a graph.
// loadPlugin must succeed before exportWithPlugin, which finds the plugin by name in the
// process-wide PluginLister. Setup failures throw Failure.
bool isFile(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// The directory of this executable, empty if the system cannot say.
std::string executableDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return std::string();
  // readlink writes no terminating null, so the length comes from n.
  std::string exe(buf, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

} // namespace

std::string pluginDirectory(const std::string &chosen) {
  // Returned unchecked, so a wrong choice fails in loadPlugin instead of falling back.
  if (!chosen.empty())
    return chosen;
  std::string exeDir = executableDirectory();
  if (!exeDir.empty()) {
    std::string installed = exeDir + "/" + KVRB_INSTALL_PLUGIN_RELDIR;
    if (isFile(installed + "/" + PLUGIN_FILE))
      return installed;
  }
  return KVRB_BUILD_PLUGIN_DIR;
}

void loadPlugin(const std::string &dir) {
  std::string path = dir + "/" + PLUGIN_FILE;
  // RTLD_NOW makes unresolved symbols fail here, not during the export. The handle is not kept, so
  // the library stays loaded.
  if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
    throw Failure(std::string("cannot load the plugin: ") + ::dlerror());
  if (!kvr::PluginLister::instance().pluginExists(PLUGIN_NAME))
    throw Failure(path + " does not register the plugin \"" + PLUGIN_NAME + "\"");
}

bool exportWithPlugin(kvr::Graph &g, std::ostream &os) {
  kvr::SimplePluginProgress progress;
  kvr::DataSet parameters;
  kvr::AlgorithmContext context(&g, &parameters, &progress);
  // Declared last, hence destroyed before the context and the locals it points to.
  std::unique_ptr<kvr::Plugin> plugin = kvr::PluginLister::instance().getPluginObject(PLUGIN_NAME, &context);
  // A null plugin also casts to null, so both cases throw below.
  auto *exporter = dynamic_cast<kvr::ExportModule *>(plugin.get());
  if (exporter == nullptr)
    throw Failure(std::string("the plugin \"") + PLUGIN_NAME + "\" is not an export plugin");
  return exporter->exportGraph(os);
}

} // namespace kvrbtool
