//===- kvrb/DotCheck.h - our DOT reading held against Graphviz's -*- C++ -*-===//
//
// One text form of what a document says, made from our Document and from
// libcgraph's reading of the same bytes, so that the tests and the fuzz
// target compare the two: the graph's kind and name, each attribute's
// default, each node's and edge's values, in the order they were made, and
// each cluster's and named subgraph's members. Subgraph attributes are left
// out (libcgraph gives a subgraph the root's graph defaults as its own).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_DOTCHECK_H
#define KVRB_DOTCHECK_H

#include "kvrb/DotDocument.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace dot {

std::string canonical(const Document &d);

// The form's pieces, the same for both readings.
typedef std::map<std::string, std::string> Values;
/// `head`, then " name=value" for each value that is not empty, by name.
void formLine(std::string &out, const std::string &head, const Values &values);
/// The lines sorted, joined.
std::string sortedLines(std::vector<std::string> lines);

#ifdef KVRB_DOT_CHECK
/// libcgraph's reading of `text` in the same form; false, with `error`
/// set, when it refuses the text (or finds more than one graph). A leading
/// byte order mark is the encoding's, as our reader takes it.
bool libcgraphCanonical(std::string_view text, std::string &form, std::string &error);
#endif

} // namespace dot
} // namespace kvrb

#endif // KVRB_DOTCHECK_H
