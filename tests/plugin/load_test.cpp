//===- load_test.cpp - loading the module: registration, metadata, icon ----===//
#include "PluginHarness.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvrbtest::PLUGIN_NAME;

// Loads the module before asking the lister, because the name can only be looked up once the
// module has registered it. The load result is not checked here, so callers assert that the
// returned object is not null.
std::unique_ptr<kvr::Plugin> makePlugin(kvr::PluginContext *context) {
  kvrbtest::loadPlugin();
  return kvr::PluginLister::instance().getPluginObject(PLUGIN_NAME, context);
}

TEST(PluginLoad, RegistersOnce) {
  ASSERT_NE(kvrbtest::loadPlugin(), nullptr);
  const std::vector<std::string> names = kvr::PluginLister::instance().availablePlugins();
  // The names come as a plain list, so a second registration under the same name could show up as
  // a count of 2.
  EXPECT_EQ(std::count(names.begin(), names.end(), PLUGIN_NAME), 1);
}

TEST(PluginLoad, Metadata) {
  std::unique_ptr<kvr::Plugin> p = makePlugin(nullptr);
  ASSERT_NE(p, nullptr);
  // The cast gives access to the export-only calls; `ex` borrows the object that `p` owns and must
  // not outlive it.
  auto *ex = dynamic_cast<kvr::ExportModule *>(p.get());
  ASSERT_NE(ex, nullptr);
  // The registry keeps the answers it got at load; both must agree.
  const kvr::PluginInfo &registered = kvr::PluginLister::instance().pluginInformation(PLUGIN_NAME);
  // `got` is the answer of the object just created, `registered` the lister's copy. The file
  // extension has no lister entry here, so its row repeats the expected literal and only `got` is
  // really tested.
  struct Case {
    const char *what;
    std::string got, registered, expected;
  } cases[] = {
      {"name", p->name(), registered.name, "KVRB Export"},
      {"group", p->group(), registered.group, "File"},
      {"category", p->category(), registered.category, "Export"},
      {"author", p->author(), registered.author, "The KVRB Export authors"},
      {"date", p->date(), registered.date, "13/07/2012"},
      {"info", p->info(), registered.info, "Saves a graph in Kavro binary format"},
      {"release", p->release(), registered.release, "1.0"},
      {"kavroRelease", p->kavroRelease(), registered.kavroRelease, "4.5"},
      {"icon", p->icon(), registered.icon, ":/kvrb/kvrb_icon.png"},
      {"fileExtension", ex->fileExtension(), "kvrb", "kvrb"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(c.registered, c.expected);
  }
  EXPECT_TRUE(p->getParameters().empty());
  EXPECT_TRUE(p->dependencies().empty());
}

// Derives straight from the base context, so a cast to AlgorithmContext fails and no graph can be
// taken from it.
struct OtherContext : kvr::PluginContext {};

TEST(PluginLoad, ObjectWithoutGraphRefusesToExport) {
  kvr::AlgorithmContext algorithm(nullptr, nullptr, nullptr);
  OtherContext other;
  struct Case {
    const char *what;
    kvr::PluginContext *context;
  } cases[] = {{"null context", nullptr},
               {"AlgorithmContext without graph", &algorithm},
               {"context of another kind", &other}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvr::Plugin> p = makePlugin(c.context);
    ASSERT_NE(p, nullptr);
    auto *ex = dynamic_cast<kvr::ExportModule *>(p.get());
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->graph, nullptr);
    std::ostringstream os;
    EXPECT_FALSE(ex->exportGraph(os));
    // The refusal must come before the first write: not even the file header may reach the stream.
    EXPECT_TRUE(os.str().empty());
  }
}

// The icon is a Qt resource inside the module, so its ":/" path resolves only after the module is
// loaded.
TEST(PluginLoad, IconResource) {
  ASSERT_NE(kvrbtest::loadPlugin(), nullptr);
  QFile icon(":/kvrb/kvrb_icon.png");
  ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
  const QByteArray png = icon.readAll();
  // Signature (8 bytes), IHDR length (4) and type (4), then width and height
  // big-endian at 16 and 20, bit depth at 24, colour type at 25.
  ASSERT_GE(png.size(), 26);
  EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
  // Each byte goes through unsigned char because plain char may be signed, and a byte from 0x80 up
  // would then set all higher bits. Bytes 00 00 00 20 give 32.
  auto be32 = [&png](int at) {
    return static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
           static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 32);
  EXPECT_EQ(be32(20), 32);
  EXPECT_EQ(png[24], 8); // bits per channel
  EXPECT_EQ(png[25], 6); // RGBA
}

} // namespace
