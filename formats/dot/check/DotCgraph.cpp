//===- DotCgraph.cpp - libcgraph's reading in the check's form ------------===//
#include "kvrb/DotCheck.h"

#include <graphviz/cgraph.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

// libcgraph's flex scanner: its state outlives a document that ended inside
// a string or comment, and its buffer what it read ahead; destroyed, the
// next document starts afresh.
extern "C" int aaglex_destroy(void);

namespace kvrb {
namespace dot {
namespace {

/// A string of libcgraph's, an HTML one in its brackets as ours keeps it.
std::string text(void *, char *s) {
  // agnameof and agxget can hand back null; the form treats that like an empty string.
  if (s == nullptr)
    return std::string();
  return aghtmlstr(s) ? "<" + std::string(s) + ">" : std::string(s);
}

// Numbers the root graph's nodes and edges so that subgraph members can be printed by rank. Both
// rank maps have to be filled before subgraphs() runs, since a lookup there would otherwise insert
// rank 0. The graph is borrowed: libcgraphCanonical closes it.
struct Cgraph {
  Agraph_t *g;
  std::vector<Agnode_t *> nodes;
  std::vector<Agedge_t *> edges;
  std::map<Agnode_t *, std::size_t> nodeRank;
  std::map<Agedge_t *, std::size_t> edgeRank;

  void subgraphs(Agraph_t *parent, const std::string &path, std::vector<std::string> &out) {
    for (Agraph_t *s = agfstsubg(parent); s != nullptr; s = agnxtsubg(s)) {
      const char *name = agnameof(s);
      // libcgraph gives an unnamed subgraph a made-up name starting with '%'; it gets no line of
      // its own and adds nothing to the path.
      const bool anonymous = name == nullptr || name[0] == '%';
      const std::string p = anonymous ? path : (path.empty() ? "" : path + "/") + text(s, const_cast<char *>(name));
      if (!anonymous) {
        std::vector<std::size_t> n, e;
        for (Agnode_t *x = agfstnode(s); x != nullptr; x = agnxtnode(s, x)) {
          // The 0 asks the root for the node without creating one, which yields the very pointer
          // nodeRank was filled with.
          n.push_back(nodeRank[agsubnode(g, x, 0)]);
          // Walking out-edges alone meets each edge once, at its tail.
          for (Agedge_t *y = agfstout(s, x); y != nullptr; y = agnxtout(s, y))
            e.push_back(edgeRank[agsubedge(g, y, 0)]);
        }
        // Ranks follow creation order, so sorting them removes the influence of the order in which
        // libcgraph walks a subgraph.
        std::sort(n.begin(), n.end());
        std::sort(e.begin(), e.end());
        std::string l = "sub " + p + ": nodes";
        for (std::size_t x : n)
          l += " " + text(nodes[x], agnameof(nodes[x]));
        l += "; edges";
        for (std::size_t x : e)
          l += " " + std::to_string(x);
        out.push_back(l + "\n");
      }
      // Unnamed subgraphs are descended into as well, with the path unchanged: a subgraph b inside
      // braces inside a is listed as "a/b".
      subgraphs(s, p, out);
    }
  }
};

} // namespace

bool libcgraphCanonical(std::string_view doc, std::string &form, std::string &error) {
  std::string copy(doc);
  // Our reader takes a leading byte order mark for the encoding's; libcgraph
  // glues it to the name or keyword after it unless space follows.
  if (copy.compare(0, 3, "\xEF\xBB\xBF") == 0)
    copy.insert(3, 1, ' ');
  // The stream reads straight from `copy`, which therefore has to outlive it.
  FILE *f = fmemopen(copy.data(), copy.size(), "r");
  if (f == nullptr) {
    error = "fmemopen failed";
    return false;
  }
  // Keeps libcgraph from printing its messages; their severity is still recorded, and the reset
  // makes agerrors() speak of this document alone.
  agseterr(AGMAX);
  agreseterrors();
  aaglex_destroy();
  Agraph_t *g = agread(f, nullptr);
  // A warning is tolerated, but an error refuses the document even if a graph came back.
  if (g == nullptr || agerrors() > AGWARN) {
    error = "libcgraph refuses it";
    if (g != nullptr)
      agclose(g);
    fclose(f);
    return false;
  }
  // Reading on from the same stream catches a second graph as well as stray text, which shows up
  // as an error. Severity was at most a warning until here, so a higher one stems from this call.
  Agraph_t *more = agread(f, nullptr);
  const bool second = more != nullptr || agerrors() > AGWARN;
  if (more != nullptr)
    agclose(more);
  fclose(f);
  if (second) {
    error = "libcgraph finds more after the graph";
    agclose(g);
    return false;
  }

  Cgraph c{g, {}, {}, {}, {}};
  for (Agnode_t *n = agfstnode(g); n != nullptr; n = agnxtnode(g, n))
    c.nodes.push_back(n);
  // AGSEQ rises as objects are made, so this restores the creation order in which our Document
  // lists its nodes and edges.
  std::sort(c.nodes.begin(), c.nodes.end(), [](Agnode_t *a, Agnode_t *b) { return AGSEQ(a) < AGSEQ(b); });
  for (Agnode_t *n : c.nodes)
    for (Agedge_t *e = agfstout(g, n); e != nullptr; e = agnxtout(g, e))
      c.edges.push_back(e);
  std::sort(c.edges.begin(), c.edges.end(), [](Agedge_t *a, Agedge_t *b) { return AGSEQ(a) < AGSEQ(b); });
  for (std::size_t i = 0; i < c.nodes.size(); ++i)
    c.nodeRank[c.nodes[i]] = i;
  for (std::size_t i = 0; i < c.edges.size(); ++i)
    c.edgeRank[c.edges[i]] = i;

  const char *name = agnameof(g);
  // As with subgraphs, a name starting with '%' stands for a graph without one.
  form = std::string(agisstrict(g) ? "strict " : "") + (agisdirected(g) ? "digraph" : "graph") +
         (name != nullptr && name[0] != '%' ? " " + text(g, const_cast<char *>(name)) : std::string()) + "\n";
  Values root;
  for (Agsym_t *s = agnxtattr(g, AGRAPH, nullptr); s != nullptr; s = agnxtattr(g, AGRAPH, s))
    root[s->name] = text(g, agxget(g, s));
  formLine(form, "graph", root);
  for (int kind : {AGNODE, AGEDGE}) {
    Values defaults;
    // The quotes keep an attribute whose default is empty in the line: it prints as color='' where
    // formLine would drop a bare empty value.
    for (Agsym_t *s = agnxtattr(g, kind, nullptr); s != nullptr; s = agnxtattr(g, kind, s))
      defaults[s->name] = "'" + text(g, s->defval) + "'";
    formLine(form, kind == AGNODE ? "node defaults" : "edge defaults", defaults);
  }
  for (Agnode_t *n : c.nodes) {
    Values v;
    for (Agsym_t *s = agnxtattr(g, AGNODE, nullptr); s != nullptr; s = agnxtattr(g, AGNODE, s))
      v[s->name] = text(n, agxget(n, s));
    formLine(form, "node " + text(n, agnameof(n)), v);
  }
  for (Agedge_t *e : c.edges) {
    Values v;
    for (Agsym_t *s = agnxtattr(g, AGEDGE, nullptr); s != nullptr; s = agnxtattr(g, AGEDGE, s))
      v[s->name] = text(e, agxget(e, s));
    // Only a key the document gave is printed; libcgraph's made-up one would match nothing on our
    // side.
    const char *key = agnameof(e);
    formLine(form,
         "edge " + text(agtail(e), agnameof(agtail(e))) + " " + text(aghead(e), agnameof(aghead(e))) +
             (key != nullptr && key[0] != '\0' && key[0] != '%' ? " key " + text(e, const_cast<char *>(key)) : ""),
         v);
  }
  std::vector<std::string> subs;
  c.subgraphs(g, "", subs);
  form += sortedLines(subs);
  // Closed last, because names and values are read from the graph's own storage until the form is
  // complete.
  agclose(g);
  return true;
}

} // namespace dot
} // namespace kvrb
