//===- PluginHost.h - loading the export plugin as the host does -*- C++ -*-===//
//
// The plugin library is loaded with dlopen from one directory, by its fixed
// file name only, and reached through the plugin registry as the host
// application reaches it. The library stays loaded until the process ends:
// the registry keeps borrowing its factory.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_PLUGINHOST_H
#define KVRB_TOOLS_PLUGINHOST_H

#include "Graph.h"

#include <ostream>
#include <string>

namespace kvrbtool {

/// The plugin library's file name; the only file loaded.
constexpr const char *PLUGIN_FILE = "libkvrbexport-4.5.0.so";
/// The name the plugin registers.
constexpr const char *PLUGIN_NAME = "KVRB Export";

/// The directory to load the plugin from: `chosen` when not empty (from
/// --plugin-dir or KVRB_PLUGIN_DIR), else the install's library directory
/// beside this executable when the plugin is there, else the build's.
std::string pluginDirectory(const std::string &chosen);

/// Loads the plugin from `dir` and checks that it registered. Throws
/// Failure.
void loadPlugin(const std::string &dir);

/// Exports the hierarchy of `g` with a new plugin object to `os`, which
/// must be positionable. Returns exportGraph's result. Precondition:
/// loadPlugin went through.
bool exportWithPlugin(kvr::Graph &g, std::ostream &os);

} // namespace kvrbtool

#endif // KVRB_TOOLS_PLUGINHOST_H
