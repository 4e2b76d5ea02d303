//===- PluginHost.h - the plugin, found and loaded as the host does -*- C++ -*-===//
//
// Loading and exporting live in kvrb::pluginhost; the command adds where to
// look for the plugin.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_PLUGINHOST_H
#define KVRB_TOOLS_PLUGINHOST_H

#include "kvrb/PluginHost.h"

#include <string>

namespace kvrbtool {

using kvrb::exportWithPlugin;
using kvrb::loadPlugin;
using kvrb::PLUGIN_FILE;
using kvrb::PLUGIN_NAME;

/// The directory to load the plugin from: `chosen` when not empty (from
/// --plugin-dir or KVRB_PLUGIN_DIR), else the install's library directory
/// beside this executable when the plugin is there, else the build's.
std::string pluginDirectory(const std::string &chosen);

} // namespace kvrbtool

#endif // KVRB_TOOLS_PLUGINHOST_H
