//===- kvrb/PluginHost.h - loading the export plugin as the host does -*- C++ -*-===//
//
// The plugin library is loaded with dlopen from one directory, by its fixed
// file name only, and reached through the plugin registry as the host
// application reaches it. The library stays loaded until the process ends:
// the registry keeps borrowing its factory. The kvrb command and the Python
// module both export this way.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PLUGINHOST_H
#define KVRB_PLUGINHOST_H

#include "Graph.h"

#include <ostream>
#include <stdexcept>
#include <string>

namespace kvrb {

/// The plugin library's file name; the only file loaded.
constexpr const char *PLUGIN_FILE = "libkvrbexport-4.5.0.so";
/// The name the plugin registers.
constexpr const char *PLUGIN_NAME = "KVRB Export";

/// The plugin does not load, does not register, or is not an exporter.
class PluginError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Loads the plugin from `dir` and checks that it registered. Loading it
/// again is harmless. Throws PluginError.
void loadPlugin(const std::string &dir);

/// Exports the hierarchy of `g` with a new plugin object to `os`, which
/// must be positionable, with `bitmapDir` (as the host holds it, see
/// kvrb::bitmapDirectory) as the host's bitmap directory. Returns
/// exportGraph's result. Precondition: loadPlugin went through. Throws
/// PluginError when the registered plugin is not an export plugin.
///
/// The plugin reads the directory from the host's setting
/// kvr::KavroBitmapDir, as it does in the host application; the setting
/// holds `bitmapDir` for the export alone and its value before afterwards.
/// Exports from several threads take turns, so each sees its own directory.
bool exportWithPlugin(kvr::Graph &g, std::ostream &os, const std::string &bitmapDir);

/// The host's bitmap directory as it stands between exports, read in turn
/// with them: the directory of a read or an export given none.
std::string hostBitmapDir();

} // namespace kvrb

#endif // KVRB_PLUGINHOST_H
