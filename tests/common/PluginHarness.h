//===- PluginHarness.h - load the plugin as the host does -------*- C++ -*-===//
//
// Tests load the built plugin module with dlopen, exactly as the host does,
// and reach it only through the plugin registry and the ExportModule
// interface. The module's path comes from the build (KVRB_PLUGIN_PATH).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_PLUGINHARNESS_H
#define KVRB_TESTS_PLUGINHARNESS_H

#include "Graph.h"
#include "Plugin.h"
#include "PluginLister.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace kvrbtest {

constexpr const char *PLUGIN_NAME = "KVRB Export";

/// Loads the plugin module once per process and keeps it loaded: the
/// registry borrows the module's factory.
inline void *loadPlugin() {
  static void *handle = [] {
    void *h = dlopen(KVRB_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr)
      ADD_FAILURE() << "dlopen failed: " << dlerror();
    return h;
  }();
  return handle;
}

/// A new export plugin object working on `g` (may be null).
inline std::unique_ptr<kvr::ExportModule> makeExporter(kvr::Graph *g) {
  loadPlugin();
  kvr::AlgorithmContext context(g, nullptr, nullptr);
  std::unique_ptr<kvr::Plugin> p =
      kvr::PluginLister::instance().getPluginObject(PLUGIN_NAME, &context);
  if (p == nullptr) {
    ADD_FAILURE() << "the registry has no plugin named " << PLUGIN_NAME;
    return nullptr;
  }
  auto *ex = dynamic_cast<kvr::ExportModule *>(p.get());
  if (ex == nullptr) {
    ADD_FAILURE() << PLUGIN_NAME << " is not an ExportModule";
    return nullptr;
  }
  p.release();
  return std::unique_ptr<kvr::ExportModule>(ex);
}

struct ExportResult {
  bool ok;
  std::string bytes;
};

/// Exports the hierarchy of `g` with a new plugin object into a string.
inline ExportResult exportToString(kvr::Graph *g) {
  std::ostringstream os;
  std::unique_ptr<kvr::ExportModule> ex = makeExporter(g);
  if (ex == nullptr)
    return {false, std::string()};
  bool ok = ex->exportGraph(os);
  return {ok, os.str()};
}

} // namespace kvrbtest

#endif // KVRB_TESTS_PLUGINHARNESS_H
