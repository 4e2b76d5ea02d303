// Reading a text document whole: its bytes, the byte order mark, the budget,
// a failing stream, and the line and column of an offset.
#include "kvrb/TextInput.h"

#include "TestStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

/// An input like a pipe: gives `doc` in pieces of 4096 bytes, cannot tell
/// its size.
class PipeInput : public std::streambuf {
public:
  explicit PipeInput(std::string doc) : doc_(std::move(doc)) {}

protected:
  // Called when the current piece is used up. Seeking is not overridden, so the base class's
  // version, which reports failure, applies, and a reader has to manage without knowing the size.
  int_type underflow() override {
    if (at_ == doc_.size())
      return traits_type::eof();
    const std::size_t n = std::min<std::size_t>(4096, doc_.size() - at_);
    // The piece is not copied: the get area points straight into doc_, which therefore must not
    // change while the buffer is being read.
    setg(&doc_[at_], &doc_[at_], &doc_[at_] + n);
    at_ += n;
    // at_ has already moved on, so the piece's first byte is at at_ - n. to_int_type keeps a byte
    // such as 0xFF from being taken for the end of the input.
    return traits_type::to_int_type(doc_[at_ - n]);
  }

private:
  std::string doc_;
  std::size_t at_ = 0;
};

// Both figures are small and not zero, so the limit visibly depends on the number of bytes read.
kvr::ReadOptions smallBudget() {
  kvr::ReadOptions o;
  o.baseElements = 10;
  o.elementsPerByte = 2;
  return o;
}

} // namespace

TEST(TextInput, PlacesCountLinesAndCharacters) {
  struct Case {
    const char *name;
    std::string text;
    // Counted in bytes, while the column counts characters: in the first UTF-8 case six bytes make
    // four characters, so the place is column 5.
    std::size_t offset;
    std::int64_t line, column;
  } cases[] = {
      {"start", "abc", 0, 1, 1},
      {"within the first line", "abc", 2, 1, 3},
      {"the end", "abc", 3, 1, 4},
      {"past the end is the end", "ab\ncd", 99, 2, 3},
      {"after a newline", "ab\ncd", 3, 2, 1},
      {"on the newline", "ab\ncd", 2, 1, 3},
      {"CR LF is one break", "a\r\nb\r\nc", 6, 3, 1},
      {"between CR and LF", "a\r\nb", 2, 1, 3},
      {"a lone CR breaks", "a\rb\rc", 4, 3, 1},
      {"UTF-8 is one column a character", "\xC3\xA9t\xC3\xA9 x", 6, 1, 5},
      {"a 4-byte character", "\xF0\x9F\x98\x80x", 4, 1, 2},
      {"columns restart on each line", "\xC3\xA9\n\xC3\xA9\xC3\xA9z", 7, 2, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    kvr::Where w = kvrb::TextDocument::textPlace(c.text, c.offset);
    // The kind is settled first, since the line and column below belong to this kind of place.
    ASSERT_EQ(kvr::Where::Kind::LineColumn, w.kind());
    EXPECT_EQ(c.line, w.line());
    EXPECT_EQ(c.column, w.column());
  }
}

TEST(TextInput, ReadsTheWholeStreamWithoutItsByteOrderMark) {
  std::string big(200000, 'x'); // several reads from a pipe
  // One line break deep inside the text shows that it is kept as it is, far beyond the pipe's
  // first piece.
  big[150000] = '\n';
  struct Case {
    const char *name;
    std::string bytes, text;
    bool mark;
  } cases[] = {{"empty", "", "", false},
               {"a mark alone", "\xEF\xBB\xBF", "", true},
               {"a mark and text", "\xEF\xBB\xBFgraph [", "graph [", true},
               {"a mark only at the start", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", false},
               {"a partial mark is text", "\xEF\xBBx", "\xEF\xBBx", false},
               {"large", big, big, false}};
  for (const Case &c : cases) {
    // The same bytes arrive once from a stream that can seek and once from one that cannot, and
    // the results must agree.
    for (bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pipe ? ", from a pipe" : ", from a file"));
      std::istringstream file(c.bytes);
      PipeInput pipeBuf(c.bytes);
      std::istream piped(&pipeBuf);
      kvr::ReadOptions options = smallBudget();
      kvr::ReadBudget budget(options);
      kvrb::TextDocument doc = kvrb::readTextDocument(pipe ? piped : file, budget);
      EXPECT_EQ(c.text, doc.text());
      EXPECT_EQ(c.mark, doc.hadByteOrderMark());
      // The budget has grown with every byte, the mark's too.
      EXPECT_EQ(options.budget(c.bytes.size()), budget.limit());
      // Zeros follow the text, for a parser that reads ahead.
      const char *end = doc.text().data() + doc.text().size();
      // Built with an explicit length, as the padding consists of NULs and a C string made from it
      // would be empty.
      EXPECT_EQ(std::string(kvrb::TextDocument::PADDING, '\0'), std::string(end, kvrb::TextDocument::PADDING));
    }
  }
  // Places are within the text, past the mark.
  std::istringstream in("\xEF\xBB\xBFxy\nz");
  kvr::ReadOptions options;
  kvr::ReadBudget budget(options);
  kvrb::TextDocument doc = kvrb::readTextDocument(in, budget);
  // Offset 1 is the "y", the second character of the text; counted from the start of the stream it
  // would fall inside the mark.
  kvr::FormatError e = doc.error(1, "bad");
  EXPECT_STREQ("line 1, column 2: bad", e.what());
  EXPECT_EQ(2, doc.where(3).line());
}

TEST(TextInput, AFailingStreamIsAnInputErrorWhereverItFails) {
  const std::string doc(300000, 'a');
  // The limits lie at the very start, early on, further in and ten bytes before the end, so a
  // failure is tried on the first read and on later ones.
  for (std::size_t limit : {std::size_t(0), std::size_t(1000), std::size_t(70000), doc.size() - 10}) {
    SCOPED_TRACE(limit);
    // With badbit exceptions on, the stream itself may throw in the middle of a read. The caller
    // must see the same kvr::InputError and message as when the stream only sets its state.
    for (bool exceptions : {false, true}) {
      kvrbtest::BrokenInput buffer(doc, limit);
      std::istream in(&buffer);
      if (exceptions)
        in.exceptions(std::ios::badbit);
      kvr::ReadOptions options;
      kvr::ReadBudget budget(options);
      try {
        kvrb::readTextDocument(in, budget);
        // Text cut short by a failure must not pass for a complete document, so returning normally
        // counts as an error here.
        ADD_FAILURE() << "read without complaint";
      } catch (const kvr::InputError &e) {
        EXPECT_STREQ("the input could not be read", e.what());
      }
    }
  }
}
