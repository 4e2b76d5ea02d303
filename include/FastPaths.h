//===- FastPaths.h - one switch from every shortcut to the general path -*- C++ -*-===//
//
// Where the input has a common shape, several parts take a shortcut to the
// result the general way would reach:
//
//   numbering     the plugin stores no file index while the ids are their
//                 own indexes or rise (FileIndexes IDENTITY, ASCENDING);
//   edge batches  a full batch of edges whose ends keep their ids goes out
//                 from the host's array of ends;
//   values        int, double and string values on a run of ids are read
//                 in the host's slots, and a run of ids that keep their
//                 indexes takes no lookup;
//   member runs   a member set keeps ascending runs alone (ElementSet
//                 RUNS), and the hierarchy section writes them run by run;
//   sparse values a value store holds few values by rank (ValueStore
//                 sparse);
//   bulk reads    the .kvrb reader gives the root all its edges in one
//                 call and steps over value records a block at a time;
//   membership    the GraphML reader gives nested and listed members to
//   runs          their graphs as runs, settled at once;
//   stretches     the GraphML and GEXF readers tokenize a large document
//                 cut into stretches, side by side;
//   positions     the GML reader takes node ids that are their nodes'
//                 positions, and the edge ends naming them, without a
//                 table of ids;
//   arrays        the Python module reads a numpy array of a value's own
//                 element type in place;
//   row blocks    the CSV and edge-list writers make blocks of rows side
//                 by side, written in order, and CSV cells are formatted
//                 from the typed values in place.
//
// Each shortcut is taken where one predicate says so, and that predicate
// asks fastPaths() first; turned off, every part takes its general path,
// so the tests run both and compare: CTest runs every test a second time
// with KVRB_GENERAL_PATHS=1. A test of what a shortcut itself costs (a
// budget that counts runs, a form) holds it on with FastPathsScope(true).
// The switch is read where a piece of work starts (an export, a read, a
// new member set or value store), never per element. It lives in the host
// library, so a plugin loaded with dlopen sees the same one.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_FASTPATHS_H
#define KVR_FASTPATHS_H

namespace kvr {

/// Whether work started now may take the shortcuts: true unless the
/// environment variable KVRB_GENERAL_PATHS held 1 when the process first
/// asked, or setFastPaths(false) was called since.
bool fastPaths();

/// Turns the shortcuts on or off for work started from now on. Work under
/// way keeps the setting it started with.
void setFastPaths(bool on);

/// Sets the switch for its lifetime and restores the previous setting: a
/// test's run of the general paths.
class FastPathsScope {
public:
  explicit FastPathsScope(bool on) : previous_(fastPaths()) { setFastPaths(on); }
  ~FastPathsScope() { setFastPaths(previous_); }
  FastPathsScope(const FastPathsScope &) = delete;
  FastPathsScope &operator=(const FastPathsScope &) = delete;

private:
  const bool previous_;
};

} // namespace kvr

#endif // KVR_FASTPATHS_H
