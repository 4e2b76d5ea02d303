//===- PluginDirectory.cpp - where the kvrb command finds the plugin ------===//
#include "PluginHost.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrbtool {
namespace {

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
  std::string exe(buf, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

} // namespace

std::string pluginDirectory(const std::string &chosen) {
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

} // namespace kvrbtool
