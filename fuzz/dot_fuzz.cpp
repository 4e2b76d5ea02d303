//===- dot_fuzz.cpp - libFuzzer target: our DOT reading against libcgraph's ===//
//
// Any document must be read by our parser exactly when libcgraph reads it,
// and what both understood must be the same (kvrb/DotCheck.h). A document
// that reads becomes a host graph that is written back, which must not
// throw but for a name or value DOT cannot carry; what is written must be
// read by both parsers again and written the same a second time.
//
// Left out of the comparison: input with a NUL byte (libcgraph's strings
// end there; ours keep it), nesting deeper than libcgraph's parser stack
// holds, whether a string is HTML where libcgraph has the same text both
// ways, and input with a '%' (libcgraph takes a name starting with it for
// one of its own anonymous objects).
//
//===----------------------------------------------------------------------===//
#include "Graph.h"
#include "kvrb/Dot.h"
#include "kvrb/DotCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

/// libcgraph's parser stack runs out near here.
constexpr std::size_t MAX_COMPARED_DEPTH = 200;

[[noreturn]] void fault(const char *what, const std::string &a, const std::string &b) {
  std::fprintf(stderr, "%s\n--- ours\n%s\n--- libcgraph\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

/// Our form of `text`, or the error; `depth` its nesting.
bool ours(const std::string &text, std::string &form, std::size_t &depth) {
  kvr::ReadBudget budget{kvr::ReadOptions()};
  try {
    const kvrb::dot::Document d = kvrb::dot::parse(text, budget);
    form = kvrb::dot::canonical(d);
    depth = d.depth;
    return true;
  } catch (const kvr::FormatError &e) {
    form = e.what();
    depth = 0;
    return false;
  }
}

/// libcgraph keeps one copy of equal strings, marked HTML or not by the
/// first: a name `p` after an HTML `<p>` is an HTML string there, and so is
/// every empty value after an empty HTML string `<>`. So forms that differ
/// only in such brackets, and in values they leave empty, agree.
std::string withoutBrackets(const std::string &form) {
  std::string bare;
  for (char c : form)
    if (c != '<' && c != '>' && c != '\'')
      bare += c;
  std::string out, word;
  for (char c : bare + "\n") {
    if (c != ' ' && c != '\n') {
      word += c;
      continue;
    }
    if (!word.empty() && word.back() != '=')
      out += word + " ";
    if (c == '\n')
      out += '\n';
    word.clear();
  }
  return out;
}

/// Both parsers agree on `text`; true when it reads.
bool agree(const std::string &text) {
  std::string form, theirs, error;
  std::size_t depth = 0;
  const bool read = ours(text, form, depth);
  const bool cgraphRead = kvrb::dot::libcgraphCanonical(text, theirs, error);
  if (depth > MAX_COMPARED_DEPTH)
    return read;
  // libcgraph reads one graph and may leave what follows unread (a string
  // that does not end); we refuse anything after it.
  if (!read && cgraphRead && form.find("more after the graph") != std::string::npos)
    return false;
  if (read != cgraphRead)
    fault(read ? "we read what libcgraph refuses" : "we refuse what libcgraph reads", form + "\n" + text,
          cgraphRead ? theirs : error);
  if (read && form != theirs && withoutBrackets(form) != withoutBrackets(theirs))
    fault("we read it otherwise", form + "\n" + text, theirs);
  return read;
}

std::string written(const kvr::Graph &g, bool &ok) {
  std::ostringstream out;
  ok = true;
  try {
    kvrb::writeDot(out, g);
  } catch (const kvrb::WriteError &) {
    ok = false; // a name or value DOT cannot carry
  }
  return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos || text.find('%') != std::string::npos || !agree(text))
    return 0;
  std::istringstream in(text);
  std::unique_ptr<kvr::Graph> g = kvrb::readDot(in);
  bool ok = false;
  const std::string out = written(*g, ok);
  if (!ok)
    return 0;
  if (!agree(out))
    fault("the writer made a document that does not read", out, text);
  std::istringstream back(out);
  std::unique_ptr<kvr::Graph> again = kvrb::readDot(back);
  const std::string second = written(*again, ok);
  if (!ok || second != out)
    fault("a written document read again is written otherwise", second, out);
  return 0;
}
