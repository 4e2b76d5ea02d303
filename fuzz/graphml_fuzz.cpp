//===- graphml_fuzz.cpp - libFuzzer target for the GraphML reader ---------===//
//
// Any document must either read or be refused with a GraphMLError. A
// document that reads is written back out, which must not throw either
// except for names or values XML cannot carry; what is written must be
// well-formed XML with namespaces and read back.
//
// Each document is read three times: by one parser, cut into stretches of
// a few dozen bytes that are tokenized side by side (a real document is cut
// only past its first megabyte, which no fuzz input reaches), and without
// the shortcuts (FastPaths.h). All must give the same document back, or the
// same error; a budget refusal may stand in the general reading alone,
// which charges members one by one.
//
//===----------------------------------------------------------------------===//
#include "FastPaths.h"
#include "kvrb/GraphML.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

namespace {

/// Small enough that most inputs are cut several times.
constexpr std::size_t FUZZ_STRETCH_BYTES = 48;

[[noreturn]] void fault(const char *what, const std::string &detail, const std::string &doc) {
  std::fprintf(stderr, "%s: %s\n--- written\n%s\n", what, detail.c_str(), doc.c_str());
  std::abort();
}

/// The GraphML written back from `doc`, or the error that stopped it.
std::string outcome(const std::string &doc, std::size_t stretchBytes, bool shortcuts = true) {
  kvr::FastPathsScope mode(shortcuts);
  std::istringstream in(doc);
  kvr::ReadOptions options;
  options.stretchBytes = stretchBytes;
  std::ostringstream out;
  try {
    std::unique_ptr<kvr::Graph> g = kvrb::readGraphML(in, options);
    kvrb::writeGraphML(out, *g);
  } catch (const kvrb::GraphMLError &e) {
    // A refused document is a good answer.
    return std::string("error: ") + e.what();
  }
  return out.str();
}

/// What the writer made must be XML, and GraphML the reader takes.
void checkWritten(const std::string &written) {
  const std::string why = kvrb::xmlFault(written);
  if (!why.empty())
    fault("the writer made a document that is not XML", why, written);
  std::istringstream back(written);
  try {
    kvrb::readGraphML(back);
  } catch (const kvrb::GraphMLError &e) {
    fault("the reader refuses what the writer made", e.what(), written);
  }
}

/// Whether the document is in another encoding than UTF-8, by its first
/// bytes (UTF-16, UCS-4 or EBCDIC) or its XML declaration. libxml2 decodes
/// such a document piece by piece as its input comes, and how it reports a
/// fault there depends on where the input was split, which differs between
/// the two readings; so only that each reading holds is checked.
bool otherEncoding(const std::string &doc) {
  if (!doc.empty() && std::string_view("\x00\xFE\xFF\x4C", 4).find(doc[0]) != std::string_view::npos)
    return true;
  const std::string head = doc.substr(0, doc.find('>'));
  const std::size_t at = head.find("encoding=");
  if (head.compare(0, 5, "<?xml") != 0 || at == std::string::npos)
    return false;
  // The name follows its opening quote.
  std::string name = at + 10 <= head.size() ? head.substr(at + 10, 5) : std::string();
  for (char &c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name != "UTF-8";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string doc(reinterpret_cast<const char *>(data), size);
  const std::string whole = outcome(doc, 0), cut = outcome(doc, FUZZ_STRETCH_BYTES);
  if (whole != cut && !otherEncoding(doc)) {
    std::fprintf(stderr, "one parser and stretches differ:\n--- one parser\n%s\n--- stretches\n%s\n", whole.c_str(),
                 cut.c_str());
    std::abort();
  }
  const std::string general = outcome(doc, 0, false);
  if (whole != general && general.find("would make more than") == std::string::npos) {
    std::fprintf(stderr, "the shortcuts and the general paths differ:\n--- shortcuts\n%s\n--- general\n%s\n",
                 whole.c_str(), general.c_str());
    std::abort();
  }
  if (whole.compare(0, 7, "error: ") != 0)
    checkWritten(whole);
  return 0;
}
