//===- plugin_registry_test.cpp - plugin base classes and the registry -----===//
#include "Error.h"
#include "Graph.h"
#include "Plugin.h"
#include "PluginLister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kvr;

namespace {

/// Counts the plugin objects alive, to see that registration frees its probe.
int livePlugins = 0;

// Tests fill this by position, so the field order matters: {"registry first", "Ada", "2.3", "4.5"}
// gives release 2.3 and kavroRelease 4.5. All four fields are strings, so swapping two of them
// would still compile.
struct Metadata {
  std::string name, author, release, kavroRelease;
};

// Reports whatever Metadata it was given and fixed values for the rest, so a test can tell two
// plugins apart by author or release. The constructor and destructor keep livePlugins in step.
class TestPlugin : public Plugin {
public:
  TestPlugin(Metadata m, const PluginContext *ctx) : context(ctx), m_(std::move(m)) {
    ++livePlugins;
  }
  ~TestPlugin() override { --livePlugins; }
  std::string category() const override { return ALGORITHM_CATEGORY; }
  std::string name() const override { return m_.name; }
  std::string group() const override { return "Tests"; }
  std::string author() const override { return m_.author; }
  std::string date() const override { return "01/02/2003"; }
  std::string info() const override { return "a plugin of the registry test"; }
  std::string release() const override { return m_.release; }
  std::string kavroRelease() const override { return m_.kavroRelease; }

  // Public so that a test can compare the address with the one it passed to getPluginObject.
  const PluginContext *context; // borrowed

private:
  Metadata m_;
};

class TestFactory : public FactoryInterface {
public:
  explicit TestFactory(Metadata m) : m_(std::move(m)) {}
  // Each call hands a new object with its own copy of m_ to the caller, who must delete it; an
  // object that is not deleted shows up as a nonzero livePlugins.
  Plugin *createPluginObject(PluginContext *context) override { return new TestPlugin(m_, context); }

private:
  Metadata m_;
};

/// Sends error() into a string for the life of the object.
class CapturedErrors {
public:
  CapturedErrors() : previous_(setErrorStream(&text_)) {}
  // The destructor body runs before the members are destroyed, so the old stream is back in place
  // before text_ goes away.
  ~CapturedErrors() { setErrorStream(previous_); }
  std::string str() const { return text_.str(); }

private:
  // Initialised before previous_, whose initialiser passes this stream's address to
  // setErrorStream; keep the two in this order.
  std::ostringstream text_;
  std::ostream *previous_;
};

// Supplies just enough overrides to be instantiated; the inherited constructor passes the context
// straight to ExportModule, whose handling of it is what the test examines.
class TestExport : public ExportModule {
public:
  using ExportModule::ExportModule;
  std::string name() const override { return "test export"; }
  std::string group() const override { return "Tests"; }
  std::string author() const override { return "tests"; }
  std::string date() const override { return "01/02/2003"; }
  std::string info() const override { return "exports nothing"; }
  std::string release() const override { return "1.0"; }
  std::string kavroRelease() const override { return "4.5"; }
  std::string fileExtension() const override { return "test"; }
  bool exportGraph(std::ostream &) override { return true; }
};

} // namespace

// The registry is one per process, so every test uses names of its own.

TEST(PluginLister, RegistrationCopiesTheMetadataAndFreesItsProbe) {
  // Static because the registry outlives the test body: the pointer given to registerPlugin stays
  // valid after the test returns.
  static TestFactory first({"registry first", "Ada", "2.3", "4.5"});
  static TestFactory second({"registry second", "Bob", "1.0", "4.5"});
  PluginLister::registerPlugin(&first);
  PluginLister::registerPlugin(&second);
  EXPECT_EQ(0, livePlugins);

  PluginLister &registry = PluginLister::instance();
  std::vector<std::string> names = registry.availablePlugins();
  auto firstAt = std::find(names.begin(), names.end(), "registry first");
  ASSERT_NE(names.end(), firstAt);
  // Guards the dereference below, which would be undefined if "registry first" were the last name.
  ASSERT_NE(names.end(), firstAt + 1);
  EXPECT_EQ("registry second", *(firstAt + 1));

  const PluginInfo &info = registry.pluginInformation("registry first");
  EXPECT_EQ("registry first", info.name);
  EXPECT_EQ(ALGORITHM_CATEGORY, info.category);
  EXPECT_EQ("Tests", info.group);
  EXPECT_EQ("Ada", info.author);
  EXPECT_EQ("01/02/2003", info.date);
  EXPECT_EQ("a plugin of the registry test", info.info);
  EXPECT_EQ("2.3", info.release);
  EXPECT_EQ("4.5", info.kavroRelease);
  // TestPlugin defines no icon, so this path is a default from outside the class.
  EXPECT_EQ(":/kavro/gui/icons/logo32x32.png", info.icon);

  EXPECT_TRUE(registry.pluginExists("registry second"));
  EXPECT_FALSE(registry.pluginExists("registry none"));
  EXPECT_THROW(registry.pluginInformation("registry none"), std::out_of_range);
}

TEST(PluginLister, ASecondRegistrationOfANameIsRefusedWithOneLine) {
  static TestFactory original({"registry twice", "Ada", "1.0", "4.5"});
  // Same name but a different author and release, so the checks below can tell which registration
  // survived.
  static TestFactory impostor({"registry twice", "Eve", "9.9", "4.5"});
  PluginLister::registerPlugin(&original);
  std::string errors;
  {
    // The inner scope restores the previous stream before the expectations run; the text is copied
    // out because it dies with captured.
    CapturedErrors captured;
    PluginLister::registerPlugin(&impostor);
    errors = captured.str();
  }
  EXPECT_EQ("PluginLister: a plugin named 'registry twice' is already registered; the second "
            "registration is ignored\n",
            errors);
  std::vector<std::string> names = PluginLister::instance().availablePlugins();
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "registry twice"));
  EXPECT_EQ("Ada", PluginLister::instance().pluginInformation("registry twice").author);
  // Checks the factory as well as the stored metadata: an object made by impostor would report
  // "Eve".
  std::unique_ptr<Plugin> made = PluginLister::instance().getPluginObject("registry twice", nullptr);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ("Ada", made->author());
}

TEST(PluginLister, PluginObjectsComeFromTheFactoryWithTheGivenContext) {
  static TestFactory factory({"registry objects", "Ada", "1.0", "4.5"});
  PluginLister::registerPlugin(&factory);
  AlgorithmContext context;
  std::unique_ptr<Plugin> made = PluginLister::instance().getPluginObject("registry objects", &context);
  ASSERT_NE(nullptr, made);
  // An exact count works only if no earlier test left a plugin alive.
  EXPECT_EQ(1, livePlugins);
  // The unchecked cast is valid because the factory registered under this name creates nothing but
  // TestPlugin.
  EXPECT_EQ(&context, static_cast<TestPlugin *>(made.get())->context);
  made.reset();
  EXPECT_EQ(0, livePlugins);
  // An unknown name gives a null pointer here, whereas pluginInformation throws.
  EXPECT_EQ(nullptr, PluginLister::instance().getPluginObject("registry none", &context));
}

TEST(ErrorStream, RedirectionReturnsThePreviousStream) {
  std::ostringstream first, second;
  // Null means no redirection was active, so a test that forgot to restore the stream would make
  // this fail.
  EXPECT_EQ(nullptr, setErrorStream(&first));
  error() << "one";
  EXPECT_EQ(&first, setErrorStream(&second));
  error() << "two";
  // Passing null ends the redirection and sends error() back to std::cerr; it must happen before
  // the local streams are destroyed.
  EXPECT_EQ(&second, setErrorStream(nullptr));
  EXPECT_EQ(&std::cerr, &error());
  EXPECT_EQ("one", first.str());
  EXPECT_EQ("two", second.str());
}

// ---- Plugin base classes ---------------------------------------------------

TEST(PluginBase, MajorAndMinorComeFromTheRelease) {
  struct Case {
    const char *release, *major, *minor;
  };
  // A missing or empty part reads as "0", so ".7" gives 0 and 7 and "3." gives 3 and 0; anything
  // after the second dot is dropped, so "12.34.5" gives 12 and 34.
  const Case cases[] = {
      {"1.0", "1", "0"},   {"4.5", "4", "5"},   {"4", "4", "0"},       {"", "0", "0"},
      {"12.34.5", "12", "34"}, {".7", "0", "7"}, {"3.", "3", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "release \"" << c.release << "\"");
    // The same string serves as release and kavroRelease, so one row checks both pairs of
    // accessors.
    TestPlugin p({"p", "a", c.release, c.release}, nullptr);
    EXPECT_EQ(c.major, p.major());
    EXPECT_EQ(c.minor, p.minor());
    EXPECT_EQ(c.major, p.kavroMajor());
    EXPECT_EQ(c.minor, p.kavroMinor());
  }
}

TEST(PluginBase, ExportModuleTakesOnlyAnAlgorithmContext) {
  // A context of a different derived type, to show that a non-null pointer alone is not enough for
  // ExportModule to take values from it.
  struct OtherContext : PluginContext {};
  std::unique_ptr<Graph> g = newGraph();
  DataSet ds;
  SimplePluginProgress progress;
  AlgorithmContext full(g.get(), &ds, &progress);
  AlgorithmContext empty;
  OtherContext other;
  struct Case {
    const char *what;
    const PluginContext *context;
    Graph *graph;
    DataSet *dataSet;
    PluginProgress *progress;
  };
  // Only the full algorithm context yields non-null members; null, empty and foreign contexts must
  // all leave the three pointers null.
  const Case cases[] = {
      {"null", nullptr, nullptr, nullptr, nullptr},
      {"algorithm context", &full, g.get(), &ds, &progress},
      {"empty algorithm context", &empty, nullptr, nullptr, nullptr},
      {"another kind", &other, nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestExport ex(c.context);
    EXPECT_EQ(c.graph, ex.graph);
    EXPECT_EQ(c.dataSet, ex.dataSet);
    EXPECT_EQ(c.progress, ex.pluginProgress);
    EXPECT_EQ(EXPORT_CATEGORY, ex.category());
  }
}
