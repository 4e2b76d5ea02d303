//===- DotParser.cpp - a DOT document as libcgraph reads it ---------------===//
//
// One pass over the tokens with an explicit stack of open subgraphs (no
// recursion, so any nesting fits), following libcgraph's grammar and its
// model of what a statement does:
//
// - a node is made where it is first named, with the node defaults in force
//   in the subgraph being read, and belongs to that subgraph and its
//   enclosing ones;
// - an edge statement joins each node of an operand (a node list, or every
//   node of a subgraph, in the order they were made) to each of the next;
//   an edge with a key (its name) is the edge between the same ends with
//   that key where there is one, and a strict graph keeps one edge between
//   two nodes;
// - `node [...]` and `edge [...]` set defaults for what is made later in
//   the subgraph, a named subgraph keeping its own when reopened;
// - an attribute named anywhere is declared for its kind with the default
//   "" for everything made before.
//
//===----------------------------------------------------------------------===//
#include "DotLexer.h"
#include "kvrb/DotDocument.h"
#include "kvrb/TextInput.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace kvrb {
namespace dot {

std::vector<std::string_view> Document::effective(Kind k, std::uint32_t a) const {
  assert(k != GRAPH && a < attributes[k].size() && "an element attribute");
  std::vector<std::string_view> out(count(k));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::vector<std::string> &s = snapshots[k][snapshotOf[k][i]];
    if (a < s.size())
      out[i] = s[a];
  }
  for (const Value &v : values[k])
    if (v.attribute == a)
      out[v.element] = v.text;
  return out;
}

namespace {

constexpr std::uint32_t ROOT = 0;
constexpr std::uint32_t NO_ATTRIBUTE = UINT32_MAX;

/// A node named in a node list, with its port.
struct NodeRef {
  std::uint32_t node;
  bool hasPort;
  std::string port;
};

/// One side of an edge statement.
struct Operand {
  enum class Form { Nodes, Anonymous, Named } form = Form::Nodes;
  std::vector<NodeRef> nodes;        // Nodes
  std::vector<std::uint32_t> anon;   // Anonymous: its nodes, as made
  std::uint32_t sub = 0;             // Named: 1 + the subgraph's index
};

/// The statement being read in a graph.
struct Statement {
  std::vector<Operand> operands;
  std::size_t used = 0; // operands[0, used) are this statement's
  bool edges = false;   // an edge operator was read
  std::size_t at = 0;   // where it starts
  void clear(std::size_t start) {
    used = 0;
    edges = false;
    at = start;
  }
  Operand &add() {
    if (used == operands.size())
      operands.emplace_back();
    Operand &o = operands[used++];
    o.form = Operand::Form::Nodes;
    o.nodes.clear();
    o.anon.clear();
    return o;
  }
};

/// What the parser keeps of a named subgraph besides the Document's part.
struct SubState {
  std::uint64_t instance; // names the subgraphs opened in it, however often it is reopened
  std::unordered_set<std::uint32_t> nodeSet;
  /// Its own node and edge defaults, set again when it is reopened.
  std::vector<std::pair<std::uint32_t, std::string>> defaults[3];
};

/// A graph being read: the root, a named subgraph or an anonymous one.
struct Scope {
  std::uint32_t sub = ROOT;   // 1 + the index of a named subgraph; ROOT for the root and anonymous ones
  bool anonymous = false;
  std::uint64_t instance = 0; // names the subgraphs opened in it
  std::size_t undoMark = 0;
  std::vector<std::uint32_t> anonNodes; // anonymous: its nodes
  std::unordered_set<std::uint32_t> anonSet;
  Statement outer; // the enclosing statement, suspended while this is read
};

struct Undo {
  Kind kind;
  std::uint32_t attribute;
  std::string old;
};

class Parser {
public:
  Parser(std::string_view text, kvr::ReadBudget &budget) : text_(text), lex_(text), budget_(budget) {}

  Document run();

private:
  [[noreturn]] void fail(std::size_t offset, const std::string &message) const {
    throw kvr::FormatError(TextDocument::textPlace(text_, offset), message);
  }
  [[noreturn]] void unexpected(const Token &t, const char *wanted) const;
  void charge(std::uint64_t n, const char *what, std::size_t offset) {
    if (!budget_.take(n))
      fail(offset, budget_.refusal(what, n));
  }

  // Tokens: one of lookahead.
  Token &peek() {
    if (!peeked_) {
      lex(ahead_);
      peeked_ = true;
    }
    return ahead_;
  }
  void take(Token &t) {
    if (peeked_) {
      swapTokens(t, ahead_);
      peeked_ = false;
    } else {
      lex(t);
    }
  }
  /// tok_ is read again next.
  void putBack() {
    assert(!peeked_ && "one token of lookahead");
    swapTokens(tok_, ahead_);
    peeked_ = true;
  }
  static void swapTokens(Token &a, Token &b) {
    std::swap(a.type, b.type);
    std::swap(a.offset, b.offset);
    std::swap(a.view, b.view);
    std::swap(a.own, b.own);
    std::swap(a.owned, b.owned);
    std::swap(a.html, b.html);
  }
  void lex(Token &t) {
    try {
      lex_.next(t);
    } catch (const Lexer::FaultAt &f) {
      fail(f.offset, f.message);
    }
  }
  static bool atom(const Token &t) { return t.type == Tok::Atom || t.type == Tok::QAtom; }
  /// The text of an id, an HTML string's without its brackets: what
  /// libcgraph names an attribute or a node by.
  static std::string_view bareText(const Token &t) {
    const std::string_view s = t.text();
    return t.html ? s.substr(1, s.size() - 2) : s;
  }

  // Attributes.
  std::uint32_t declare(Kind k, std::string_view name);
  void setDefault(Kind k, std::uint32_t a, std::string value);
  void restoreDefaults(std::size_t mark);
  std::uint32_t snapshot(Kind k);
  void attributeLists();
  void graphValue(std::uint32_t a, std::string_view value, std::size_t at);

  // Elements.
  std::uint32_t nodeNamed(const Token &t, std::size_t at);
  void mentionNode(std::uint32_t n, std::size_t at);
  void mentionEdge(std::uint32_t e, std::size_t at);
  void nodeList(Statement &st);
  void endNodes(Statement &st, std::size_t at);
  void endEdges(Statement &st, std::size_t at);
  void newEdge(std::uint32_t t, const NodeRef *tport, std::uint32_t h, const NodeRef *hport, const std::string *key,
               std::size_t at);
  std::vector<std::uint32_t> operandNodes(const Operand &o) const;

  // Graphs.
  void openSubgraph(Statement &st, std::size_t at);
  void closeSubgraph(Statement &st);
  void attributeStatement(Kind k);

  std::string_view text_;
  Lexer lex_;
  kvr::ReadBudget &budget_;
  Document doc_;
  Token tok_, ahead_;
  bool peeked_ = false;

  std::vector<Scope> scopes_;
  std::uint64_t instances_ = 1;
  std::deque<SubState> subs_;
  std::unordered_map<std::string, std::uint32_t> subNamed_; // instance + '\0' + name -> 1 + index

  std::deque<std::string> attributeNames_[3];
  std::unordered_map<std::string_view, std::uint32_t> attributeIndex_[3];
  std::vector<std::string> current_[3]; // the defaults in force now
  bool dirty_[3] = {true, true, true};
  std::vector<Undo> undo_;

  // Attribute assignments of the statement being read.
  struct Assignment {
    std::string name, value;
    std::size_t at;
  };
  std::vector<Assignment> assigned_;
  std::size_t assignedCount_ = 0;
  std::vector<std::uint32_t> assignedAttribute_; // of each assignment, for its kind; NO_ATTRIBUTE for an edge's key

  std::unordered_map<std::uint64_t, std::uint32_t> byEnds_;  // strict: (tail, head) -> edge
  std::unordered_map<std::string, std::uint32_t> byKey_;      // tail, head, key -> edge
};

void Parser::unexpected(const Token &t, const char *wanted) const {
  std::string got;
  switch (t.type) {
  case Tok::End:
    got = "the end of the input";
    break;
  case Tok::WrongEdgeOp:
    fail(t.offset, std::string("'") + std::string(t.view) + "' in " +
                       (doc_.directed ? "a digraph (its edges are '->')" : "an undirected graph (its edges are '--')"));
  case Tok::QAtom:
    got = "a quoted string";
    break;
  default: {
    std::string_view v = t.text().substr(0, 40);
    got = "'";
    for (char c : v)
      got += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    got += "'";
  }
  }
  fail(t.offset, "syntax error: " + got + " where " + wanted + " should stand");
}

std::uint32_t Parser::declare(Kind k, std::string_view name) {
  auto it = attributeIndex_[k].find(name);
  if (it != attributeIndex_[k].end())
    return it->second;
  const std::uint32_t a = static_cast<std::uint32_t>(doc_.attributes[k].size());
  attributeNames_[k].emplace_back(name);
  attributeIndex_[k].emplace(attributeNames_[k].back(), a);
  doc_.attributes[k].emplace_back(name);
  doc_.defaults[k].emplace_back();
  current_[k].emplace_back();
  return a;
}

void Parser::setDefault(Kind k, std::uint32_t a, std::string value) {
  Scope &s = scopes_.back();
  if (scopes_.size() == 1) {
    doc_.defaults[k][a] = value;
  } else {
    undo_.push_back({k, a, current_[k][a]});
    if (!s.anonymous)
      subs_[s.sub - 1].defaults[k].emplace_back(a, value);
  }
  current_[k][a] = std::move(value);
  dirty_[k] = true;
}

void Parser::restoreDefaults(std::size_t mark) {
  while (undo_.size() > mark) {
    Undo &u = undo_.back();
    current_[u.kind][u.attribute] = std::move(u.old);
    dirty_[u.kind] = true;
    undo_.pop_back();
  }
}

std::uint32_t Parser::snapshot(Kind k) {
  if (dirty_[k]) {
    doc_.snapshots[k].push_back(current_[k]);
    dirty_[k] = false;
  }
  return static_cast<std::uint32_t>(doc_.snapshots[k].size() - 1);
}

/// `[a=b, c=d; ...]...` into assigned_.
void Parser::attributeLists() {
  assignedCount_ = 0;
  while (peek().type == Tok::LBracket) {
    take(tok_);
    for (;;) {
      take(tok_);
      if (tok_.type == Tok::RBracket)
        break;
      if (!atom(tok_))
        unexpected(tok_, "an attribute's name or ']'");
      if (assignedCount_ == assigned_.size())
        assigned_.emplace_back();
      Assignment &as = assigned_[assignedCount_++];
      as.name.assign(bareText(tok_));
      as.at = tok_.offset;
      take(tok_);
      if (tok_.type != Tok::Equals)
        unexpected(tok_, "'=' after the attribute's name");
      take(tok_);
      if (!atom(tok_))
        unexpected(tok_, "the attribute's value");
      as.value.assign(tok_.text());
      if (peek().type == Tok::Semi || peek().type == Tok::Comma)
        take(tok_);
    }
  }
}

void Parser::graphValue(std::uint32_t a, std::string_view value, std::size_t at) {
  const Scope &s = scopes_.back();
  if (s.anonymous)
    return;
  charge(1, "the graph attribute values", at);
  if (s.sub == ROOT)
    doc_.rootValues.emplace_back(a, std::string(value));
  else
    doc_.subgraphs[s.sub - 1].values.emplace_back(a, std::string(value));
}

std::uint32_t Parser::nodeNamed(const Token &t, std::size_t at) {
  // libcgraph keeps one copy of each text, so <p> and p name one node, the
  // first spelling standing.
  const std::string_view name = t.text(), key = bareText(t);
  const std::uint32_t next = static_cast<std::uint32_t>(doc_.nodeNames.size());
  const std::uint32_t n = doc_.nodeIds.insert(key, kvr::node(next)).id;
  if (n == next) {
    doc_.htmlNames = doc_.htmlNames || t.html;
    // The table's slots and the name: a few elements.
    charge(1 + NodeIds::BYTES_PER_ID / 16, "the nodes", at);
    doc_.nodeNames.emplace_back(name);
    doc_.snapshotOf[NODE].push_back(snapshot(NODE));
  }
  mentionNode(n, at);
  return n;
}

void Parser::mentionNode(std::uint32_t n, std::size_t at) {
  // A graph holding a node has its enclosing graphs holding it, so the walk
  // stops at the first that does.
  for (std::size_t i = scopes_.size(); i-- > 1;) {
    Scope &s = scopes_[i];
    if (s.anonymous) {
      if (!s.anonSet.insert(n).second)
        return;
      s.anonNodes.push_back(n);
    } else {
      if (!subs_[s.sub - 1].nodeSet.insert(n).second)
        return;
      doc_.subgraphs[s.sub - 1].nodes.push_back(n);
    }
    charge(1, "the subgraph memberships", at);
  }
}

void Parser::mentionEdge(std::uint32_t e, std::size_t at) {
  for (std::size_t i = scopes_.size(); i-- > 1;) {
    const Scope &s = scopes_[i];
    if (s.anonymous)
      continue;
    charge(1, "the subgraph memberships", at);
    doc_.subgraphs[s.sub - 1].edges.push_back(e);
  }
}

/// node (',' node)*, each name [':' port [':' compass]], made as named.
void Parser::nodeList(Statement &st) {
  Operand &o = st.add();
  for (;;) {
    const std::size_t at = tok_.offset;
    const std::uint32_t n = nodeNamed(tok_, at);
    o.nodes.push_back({n, false, std::string()});
    NodeRef &ref = o.nodes.back();
    if (peek().type == Tok::Colon) {
      take(tok_);
      take(tok_);
      if (!atom(tok_))
        unexpected(tok_, "a port name after ':'");
      ref.hasPort = true;
      ref.port.assign(tok_.text());
      if (peek().type == Tok::Colon) {
        take(tok_);
        take(tok_);
        if (!atom(tok_))
          unexpected(tok_, "a compass point after ':'");
        ref.port += ':';
        ref.port.append(tok_.text());
      }
    }
    if (peek().type != Tok::Comma)
      return;
    take(tok_);
    take(tok_);
    if (!atom(tok_))
      unexpected(tok_, "a node after ','");
  }
}

void Parser::endNodes(Statement &st, std::size_t at) {
  assignedAttribute_.resize(assignedCount_);
  for (std::size_t i = 0; i < assignedCount_; ++i)
    assignedAttribute_[i] = declare(NODE, assigned_[i].name);
  if (st.used == 0 || st.operands[0].form != Operand::Form::Nodes || assignedCount_ == 0)
    return;
  const std::vector<NodeRef> &nodes = st.operands[0].nodes;
  charge(std::uint64_t(nodes.size()) * assignedCount_, "the node values", at);
  for (const NodeRef &r : nodes)
    for (std::size_t i = 0; i < assignedCount_; ++i)
      doc_.values[NODE].push_back({r.node, assignedAttribute_[i], assigned_[i].value});
}

std::vector<std::uint32_t> Parser::operandNodes(const Operand &o) const {
  std::vector<std::uint32_t> v = o.form == Operand::Form::Anonymous ? o.anon : doc_.subgraphs[o.sub - 1].nodes;
  // libcgraph walks a subgraph's nodes in the order they were made.
  std::sort(v.begin(), v.end());
  return v;
}

void Parser::endEdges(Statement &st, std::size_t at) {
  const std::string *key = nullptr;
  assignedAttribute_.resize(assignedCount_);
  for (std::size_t i = 0; i < assignedCount_; ++i) {
    if (assigned_[i].name == "key") {
      key = &assigned_[i].value; // the last one
      assignedAttribute_[i] = NO_ATTRIBUTE;
    } else {
      assignedAttribute_[i] = declare(EDGE, assigned_[i].name);
    }
  }
  std::vector<std::uint32_t> tails, heads;
  for (std::size_t o = 0; o + 1 < st.used; ++o) {
    const Operand &from = st.operands[o], &to = st.operands[o + 1];
    if (from.form != Operand::Form::Nodes)
      tails = operandNodes(from);
    if (to.form != Operand::Form::Nodes)
      heads = operandNodes(to);
    const std::size_t nt = from.form == Operand::Form::Nodes ? from.nodes.size() : tails.size();
    const std::size_t nh = to.form == Operand::Form::Nodes ? to.nodes.size() : heads.size();
    for (std::size_t i = 0; i < nt; ++i) {
      const NodeRef *tp = from.form == Operand::Form::Nodes ? &from.nodes[i] : nullptr;
      const std::uint32_t t = tp != nullptr ? tp->node : tails[i];
      for (std::size_t j = 0; j < nh; ++j) {
        const NodeRef *hp = to.form == Operand::Form::Nodes ? &to.nodes[j] : nullptr;
        newEdge(t, tp, hp != nullptr ? hp->node : heads[j], hp, key, at);
      }
    }
  }
}

void Parser::newEdge(std::uint32_t t, const NodeRef *tport, std::uint32_t h, const NodeRef *hport,
                     const std::string *key, std::size_t at) {
  auto endsKey = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; };
  auto keyed = [key](std::uint32_t a, std::uint32_t b) {
    std::string k(reinterpret_cast<const char *>(&a), 4);
    k.append(reinterpret_cast<const char *>(&b), 4);
    k += *key;
    return k;
  };
  const bool undirected = !doc_.directed;
  std::uint32_t e = UINT32_MAX;
  if (key != nullptr) {
    auto it = byKey_.find(keyed(t, h));
    if (it == byKey_.end() && undirected)
      it = byKey_.find(keyed(h, t));
    if (it != byKey_.end())
      e = it->second;
  } else if (doc_.strict) {
    auto it = byEnds_.find(endsKey(t, h));
    if (it == byEnds_.end() && undirected)
      it = byEnds_.find(endsKey(h, t));
    if (it != byEnds_.end())
      e = it->second;
  }
  if (e == UINT32_MAX) {
    // A strict graph's second edge from one node to another is not made
    // (libcgraph looks for one the same way round only, undirected too).
    if (doc_.strict && key != nullptr && byEnds_.count(endsKey(t, h)) != 0)
      return;
    charge(1, "the edges", at);
    e = static_cast<std::uint32_t>(doc_.edges.size());
    doc_.edges.emplace_back(t, h);
    doc_.snapshotOf[EDGE].push_back(snapshot(EDGE));
    if (key != nullptr) {
      doc_.edgeKeys.emplace_back(e, *key);
      byKey_.emplace(keyed(t, h), e);
    }
    if (doc_.strict)
      byEnds_.emplace(endsKey(t, h), e);
  }
  mentionEdge(e, at);
  const std::pair<std::uint32_t, std::uint32_t> ends = doc_.edges[e];
  if (ends.first != ends.second && ends.second == t)
    std::swap(tport, hport); // an undirected edge named the other way round
  const std::uint64_t n = assignedCount_ + (tport != nullptr && tport->hasPort) + (hport != nullptr && hport->hasPort);
  charge(n, "the edge values", at);
  if (tport != nullptr && tport->hasPort)
    doc_.values[EDGE].push_back({e, declare(EDGE, "tailport"), tport->port});
  if (hport != nullptr && hport->hasPort)
    doc_.values[EDGE].push_back({e, declare(EDGE, "headport"), hport->port});
  for (std::size_t i = 0; i < assignedCount_; ++i)
    if (assignedAttribute_[i] != NO_ATTRIBUTE)
      doc_.values[EDGE].push_back({e, assignedAttribute_[i], assigned_[i].value});
}

void Parser::openSubgraph(Statement &st, std::size_t at) {
  // tok_ is `subgraph` or `{`.
  bool named = false;
  std::string name;
  if (tok_.type == Tok::Subgraph) {
    take(tok_);
    if (atom(tok_)) {
      named = true;
      name.assign(tok_.text());
      take(tok_);
    }
    if (tok_.type != Tok::LBrace)
      unexpected(tok_, "'{' opening the subgraph");
  }
  Scope s;
  s.instance = instances_++;
  s.undoMark = undo_.size();
  const Scope &parent = scopes_.back();
  if (named) {
    std::string k = std::to_string(parent.instance);
    k += '\0';
    k += name;
    auto it = subNamed_.find(k);
    if (it != subNamed_.end()) {
      s.sub = it->second;
      s.instance = subs_[s.sub - 1].instance;
    } else {
      charge(1, "the subgraphs", at);
      Subgraph g;
      // The nearest named graph holds it.
      for (std::size_t i = scopes_.size(); i-- > 0;)
        if (!scopes_[i].anonymous) {
          g.parent = scopes_[i].sub;
          break;
        }
      g.name = std::move(name);
      doc_.subgraphs.push_back(std::move(g));
      subs_.emplace_back();
      subs_.back().instance = s.instance;
      s.sub = static_cast<std::uint32_t>(doc_.subgraphs.size());
      subNamed_.emplace(std::move(k), s.sub);
    }
  } else {
    s.anonymous = true;
  }
  s.outer = std::move(st);
  st = Statement();
  scopes_.push_back(std::move(s));
  doc_.depth = std::max(doc_.depth, scopes_.size());
  if (named) {
    const SubState &state = subs_[scopes_.back().sub - 1];
    for (Kind k : {NODE, EDGE})
      for (const auto &d : state.defaults[k]) {
        undo_.push_back({k, d.first, current_[k][d.first]});
        current_[k][d.first] = d.second;
        dirty_[k] = true;
      }
  }
}

/// The subgraph ends: it is an operand of the statement it stood in.
void Parser::closeSubgraph(Statement &st) {
  Scope &s = scopes_.back();
  restoreDefaults(s.undoMark);
  Statement outer = std::move(s.outer);
  Operand closed;
  if (s.anonymous) {
    closed.form = Operand::Form::Anonymous;
    closed.anon = std::move(s.anonNodes);
  } else {
    closed.form = Operand::Form::Named;
    closed.sub = s.sub;
  }
  scopes_.pop_back();
  st = std::move(outer);
  Operand &o = st.add();
  o.form = closed.form;
  o.anon = std::move(closed.anon);
  o.sub = closed.sub;
}

void Parser::attributeStatement(Kind k) {
  if (atom(peek())) {
    // `node name = [...]`: Graphviz's attribute macros, never implemented;
    // it warns and takes the list.
    take(tok_);
    take(tok_);
    if (tok_.type != Tok::Equals)
      unexpected(tok_, "'['");
  }
  if (peek().type != Tok::LBracket) {
    take(tok_);
    unexpected(tok_, "'['");
  }
  attributeLists();
  for (std::size_t i = 0; i < assignedCount_; ++i) {
    const Assignment &as = assigned_[i];
    if (k == EDGE && as.name == "key")
      continue;
    const std::uint32_t a = declare(k, as.name);
    if (k == GRAPH)
      graphValue(a, as.value, as.at);
    else
      setDefault(k, a, as.value);
  }
}

Document Parser::run() {
  take(tok_);
  if (tok_.type == Tok::Strict) {
    doc_.strict = true;
    take(tok_);
  }
  if (tok_.type != Tok::Graph && tok_.type != Tok::Digraph)
    unexpected(tok_, "'graph' or 'digraph'");
  doc_.directed = tok_.type == Tok::Digraph;
  take(tok_);
  if (atom(tok_)) {
    doc_.named = true;
    doc_.name.assign(tok_.text());
    take(tok_);
  }
  if (tok_.type != Tok::LBrace)
    unexpected(tok_, "'{' opening the graph");
  scopes_.emplace_back();
  doc_.depth = 1;

  enum class State { Start, AfterSimple, AfterEdgeOp } state = State::Start;
  Statement st;
  for (;;) {
    take(tok_);
    switch (state) {
    case State::Start:
      st.clear(tok_.offset);
      switch (tok_.type) {
      case Tok::RBrace:
        if (scopes_.size() > 1) {
          closeSubgraph(st);
          state = State::AfterSimple;
          continue;
        }
        try {
          lex_.next(tok_);
        } catch (const Lexer::FaultAt &f) {
          fail(f.offset, "more after the graph's closing '}'");
        }
        if (tok_.type != Tok::End)
          fail(tok_.offset, tok_.type == Tok::Graph || tok_.type == Tok::Digraph || tok_.type == Tok::Strict
                                ? "a second graph: a document holds one graph here"
                                : "more after the graph's closing '}'");
        return std::move(doc_);
      case Tok::Graph:
      case Tok::Node:
      case Tok::Edge:
        attributeStatement(tok_.type == Tok::Graph ? GRAPH : tok_.type == Tok::Node ? NODE : EDGE);
        if (peek().type == Tok::Semi)
          take(tok_);
        continue;
      case Tok::Subgraph:
      case Tok::LBrace:
        openSubgraph(st, tok_.offset);
        continue;
      default:
        if (!atom(tok_))
          unexpected(tok_, "a statement");
        if (peek().type == Tok::Equals) {
          const std::string name(bareText(tok_));
          const std::size_t at = tok_.offset;
          take(tok_);
          take(tok_);
          if (!atom(tok_))
            unexpected(tok_, "the attribute's value");
          graphValue(declare(GRAPH, name), tok_.text(), at);
          if (peek().type == Tok::Semi)
            take(tok_);
          continue;
        }
        nodeList(st);
        state = State::AfterSimple;
        continue;
      }
    case State::AfterEdgeOp:
      if (tok_.type == Tok::Subgraph || tok_.type == Tok::LBrace) {
        openSubgraph(st, tok_.offset);
        state = State::Start;
        continue;
      }
      if (!atom(tok_))
        unexpected(tok_, "a node or a subgraph after the edge operator");
      nodeList(st);
      state = State::AfterSimple;
      continue;
    case State::AfterSimple:
      if (tok_.type == Tok::EdgeOp) {
        st.edges = true;
        state = State::AfterEdgeOp;
        continue;
      }
      // The attribute lists, or the next statement's first token.
      putBack();
      attributeLists();
      if (st.edges)
        endEdges(st, st.at);
      else
        endNodes(st, st.at);
      if (peek().type == Tok::Semi)
        take(tok_);
      state = State::Start;
      continue;
    }
  }
}

} // namespace

Document parse(std::string_view text, kvr::ReadBudget &budget) { return Parser(text, budget).run(); }

bool startsLikeDot(std::string_view head) {
  Lexer lex(head);
  Token t;
  try {
    lex.next(t);
    if (t.type == Tok::Strict)
      lex.next(t);
  } catch (const Lexer::FaultAt &) {
    return false;
  }
  return t.type == Tok::Graph || t.type == Tok::Digraph;
}

} // namespace dot
} // namespace kvrb
