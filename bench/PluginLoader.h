//===- PluginLoader.h - the export plugin, loaded as the host does -*- C++ -*-===//
//
// The benchmarks reach the plugin exactly as the host does: the module is
// loaded with dlopen, its factory registers itself, and plugin objects come
// from the registry. The module's path comes from the build
// (KVRB_PLUGIN_PATH).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_BENCH_PLUGINLOADER_H
#define KVRB_BENCH_PLUGINLOADER_H

#include "Graph.h"
#include "Plugin.h"
#include "PluginLister.h"

#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kvrbbench {

/// Loads the module once per process and keeps it loaded: the registry
/// borrows its factory. Throws std::runtime_error when it does not load.
inline void loadPlugin() {
  // The handle is never closed; only the outcome of the one attempt is kept.
  static const std::string failure = [] {
    if (dlopen(KVRB_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL) != nullptr)
      return std::string();
    const char *why = dlerror();
    return std::string("dlopen failed: ") + (why != nullptr ? why : "unknown error");
  }();
  if (!failure.empty())
    throw std::runtime_error(failure);
}

/// A new export plugin object working on `g` (borrowed), owned by the
/// caller. Throws std::runtime_error when the registry cannot make one.
inline std::unique_ptr<kvr::ExportModule> makeExporter(kvr::Graph *g) {
  loadPlugin();
  kvr::AlgorithmContext context(g, nullptr, nullptr);
  std::unique_ptr<kvr::Plugin> p = kvr::PluginLister::instance().getPluginObject("KVRB Export", &context);
  auto *ex = dynamic_cast<kvr::ExportModule *>(p.get());
  if (ex == nullptr)
    throw std::runtime_error("the registry has no export plugin named KVRB Export");
  p.release();
  return std::unique_ptr<kvr::ExportModule>(ex);
}

} // namespace kvrbbench

#endif // KVRB_BENCH_PLUGINLOADER_H
