//===- Plugin.h - the host's plugin base classes ----------------*- C++ -*-===//
//
// A plugin library registers a factory with the PluginLister when it is
// loaded; the host asks the factory for plugin objects, handing each a
// context. An ExportModule writes a graph hierarchy to a stream.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_PLUGIN_H
#define KVR_PLUGIN_H

#include "DataSet.h"

#include <list>
#include <ostream>
#include <string>
#include <vector>

namespace kvr {

class Graph;

// Category names. Each library that includes this header constructs its own
// copies when it is loaded.
static const std::string ALGORITHM_CATEGORY = "Algorithm";
static const std::string PROPERTY_ALGORITHM_CATEGORY = "Property";
static const std::string BOOLEAN_ALGORITHM_CATEGORY = "Selection";
static const std::string COLOR_ALGORITHM_CATEGORY = "Coloring";
static const std::string DOUBLE_ALGORITHM_CATEGORY = "Measure";
static const std::string INTEGER_ALGORITHM_CATEGORY = "Measure";
static const std::string LAYOUT_ALGORITHM_CATEGORY = "Layout";
static const std::string SIZE_ALGORITHM_CATEGORY = "Resizing";
static const std::string STRING_ALGORITHM_CATEGORY = "Labeling";
static const std::string IMPORT_CATEGORY = "Import";
static const std::string EXPORT_CATEGORY = "Export";

struct ParameterDescription {
  std::string name;
  std::string type;
  std::string help;
  std::string defaultValue;
  bool mandatory = true;
};

/// The parameters a plugin declares.
class WithParameter {
public:
  const std::vector<ParameterDescription> &getParameters() const { return parameters_; }

protected:
  void addParameter(ParameterDescription p) { parameters_.push_back(std::move(p)); }

private:
  std::vector<ParameterDescription> parameters_;
};

struct Dependency {
  std::string pluginName;
  std::string pluginRelease;
};

/// The other plugins a plugin needs.
class WithDependency {
public:
  const std::list<Dependency> &dependencies() const { return dependencies_; }

protected:
  void addDependency(const std::string &name, const std::string &release) {
    dependencies_.push_back(Dependency{name, release});
  }

private:
  std::list<Dependency> dependencies_;
};

enum ProgressState { KVR_CONTINUE, KVR_CANCEL, KVR_STOP };

/// Where a plugin reports its progress; the host owns it.
class PluginProgress {
public:
  virtual ~PluginProgress() = default;
  virtual ProgressState progress(int step, int maxStep) = 0;
  virtual void setComment(const std::string &comment) = 0;
  virtual ProgressState state() const = 0;
};

/// Counts progress and never stops the plugin.
class SimplePluginProgress : public PluginProgress {
public:
  ProgressState progress(int step, int maxStep) override {
    step_ = step;
    maxStep_ = maxStep;
    return state_;
  }
  void setComment(const std::string &comment) override { comment_ = comment; }
  ProgressState state() const override { return state_; }
  int step() const { return step_; }
  int maxStep() const { return maxStep_; }
  const std::string &comment() const { return comment_; }

private:
  ProgressState state_ = KVR_CONTINUE;
  int step_ = 0, maxStep_ = 0;
  std::string comment_;
};

class PluginContext {
public:
  virtual ~PluginContext();
};

/// What an algorithm or export plugin works on. All three are borrowed.
class AlgorithmContext : public PluginContext {
public:
  AlgorithmContext(Graph *g = nullptr, DataSet *ds = nullptr, PluginProgress *pp = nullptr)
      : graph(g), dataSet(ds), pluginProgress(pp) {}
  Graph *graph;
  DataSet *dataSet;
  PluginProgress *pluginProgress;
};

// The destructors of Plugin and ExportModule are defined in kavro-core, so
// their type identity lives there alone and dynamic_cast works across
// plugin libraries loaded with RTLD_LOCAL.
class Plugin : public WithParameter, public WithDependency {
public:
  virtual ~Plugin();
  virtual std::string icon() const;
  virtual std::string category() const = 0;
  virtual std::string name() const = 0;
  virtual std::string group() const = 0;
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  virtual std::string release() const = 0;
  virtual std::string kavroRelease() const = 0;
  /// The first number of release(): "1.0" gives "1".
  virtual std::string major() const;
  /// The second number of release(): "1.0" gives "0".
  virtual std::string minor() const;
  virtual std::string kavroMajor() const;
  virtual std::string kavroMinor() const;
  virtual int id() const { return 0; }
  virtual std::string programmingLanguage() const { return "C++"; }
};

/// Base of the plugins that save a graph hierarchy to a stream.
class ExportModule : public Plugin {
public:
  /// Takes graph, dataSet and pluginProgress from an AlgorithmContext; with
  /// a null context or one of another kind all three are null.
  explicit ExportModule(const PluginContext *context);
  ~ExportModule() override;
  std::string icon() const override { return ":/kavro/gui/icons/32/plugin_import_export.png"; }
  std::string category() const override { return EXPORT_CATEGORY; }
  virtual std::string fileExtension() const = 0;
  /// Writes the hierarchy of `graph` to `os`; true when it went through.
  virtual bool exportGraph(std::ostream &os) = 0;

  Graph *graph;                   // borrowed
  PluginProgress *pluginProgress; // borrowed
  DataSet *dataSet;               // borrowed
};

/// Makes the plugin objects of one plugin; a library registers one static
/// instance with PluginLister::registerPlugin.
class FactoryInterface {
public:
  virtual ~FactoryInterface();
  /// A new plugin object, owned by the caller.
  virtual Plugin *createPluginObject(PluginContext *context) = 0;
};

} // namespace kvr

#endif // KVR_PLUGIN_H
