//===- PluginLister.cpp - the host's plugin registry -----------------------===//
#include "PluginLister.h"
#include "Error.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace kvr {

namespace {

// Keeps one process-wide list of plugin factories, each stored with metadata read once at
// registration. Registration writes to the shared instance, and later queries answer from the
// stored metadata; only object creation goes back to the factory. Lookups scan the entries for an
// exact, case-sensitive name match, so the name acts as the key and has to stay unique.
template <typename Entries> auto findByName(Entries &entries, const std::string &name) {
  return std::find_if(entries.begin(), entries.end(),
                      [&](const auto &entry) { return entry.info.name == name; });
}

} // namespace

PluginLister &PluginLister::instance() {
  // Never destroyed: a plugin library torn down at process exit may still
  // reach the registry after static destructors have begun.
  static PluginLister *registry = new PluginLister();
  return *registry;
}

// The factory is called with a null context here, so its plugin must be constructible and able to
// answer the metadata calls without one. The pointer is kept for later getPluginObject calls and
// must stay valid after this returns.
void PluginLister::registerPlugin(FactoryInterface *factory) {
  assert(factory != nullptr && "registerPlugin needs a factory");
  // A throwaway object answers the metadata questions; the registry keeps
  // the answers, not the object.
  std::unique_ptr<Plugin> probe(factory->createPluginObject(nullptr));
  assert(probe != nullptr && "a factory must make a plugin object");
  PluginInfo info;
  info.name = probe->name();
  info.category = probe->category();
  info.group = probe->group();
  info.author = probe->author();
  info.date = probe->date();
  info.info = probe->info();
  info.release = probe->release();
  info.kavroRelease = probe->kavroRelease();
  info.icon = probe->icon();

  PluginLister &registry = instance();
  // The first registration of a name wins; a duplicate leaves the list unchanged and its factory
  // is not stored.
  if (findByName(registry.entries_, info.name) != registry.entries_.end()) {
    error() << "PluginLister: a plugin named '" << info.name
            << "' is already registered; the second registration is ignored\n";
    return;
  }
  registry.entries_.push_back(Entry{factory, std::move(info)});
}

std::vector<std::string> PluginLister::availablePlugins() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const Entry &e : entries_)
    names.push_back(e.info.name);
  return names;
}

bool PluginLister::pluginExists(const std::string &name) const {
  return findByName(entries_, name) != entries_.end();
}

// Returns a reference to the registry's own record, not a copy. An unknown name throws here,
// whereas getPluginObject returns null for it.
const PluginInfo &PluginLister::pluginInformation(const std::string &name) const {
  auto found = findByName(entries_, name);
  if (found == entries_.end())
    throw std::out_of_range("no plugin named '" + name + "' is registered");
  return found->info;
}

std::unique_ptr<Plugin> PluginLister::getPluginObject(const std::string &name,
                                                      PluginContext *context) const {
  auto found = findByName(entries_, name);
  if (found == entries_.end())
    return nullptr;
  return std::unique_ptr<Plugin>(found->factory->createPluginObject(context));
}

} // namespace kvr
