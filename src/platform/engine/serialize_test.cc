// The result handed over in pieces: what a sink receives, and what happens
// when it refuses a piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/engine/serialize.h"
#include "platform/xml_engine.h"
#include "tests/test_support.h"

namespace {

// Records each piece; refuses the piece numbered `refuse` (from 0) and, as a
// fault, notes any piece offered after it.
class RecordingSink final : public IResultSink {
 public:
  // The default of -1 matches no count of pieces, so such a sink takes everything.
  explicit RecordingSink(int refuse = -1) : refuse_(refuse) {}
  bool Put(const char* data, size_t size) override {
    if (refused_) ++offered_after_refusal;
    // A refused piece is not recorded, so the count stays at `refuse_` and later pieces are
    // refused as well.
    if (static_cast<int>(pieces.size()) == refuse_) {
      refused_ = true;
      return false;
    }
    // Copies the bytes, because PieceBuffer clears its buffer as soon as Put returns.
    pieces.emplace_back(data, size);
    return true;
  }
  std::string text() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
  std::vector<std::string> pieces;
  int offered_after_refusal = 0;

 private:
  int refuse_;
  bool refused_ = false;
};

class Engine {
 public:
  Engine() { CoInitialize(nullptr); }
  ~Engine() {
    // Members are destroyed only after this body, which would be after CoUninitialize, so both
    // documents are released by hand first.
    doc_.Reset();
    sheet_.Reset();
    CoUninitialize();
  }
  // Loads both documents from `folder`; false when either is refused.
  bool Load(const TempDir& folder, const std::string& doc, const std::string& sheet) {
    WriteFile(folder / "in.xml", doc);
    WriteFile(folder / "s.xsl", sheet);
    return Load(doc_, folder / "in.xml") && Load(sheet_, folder / "s.xsl");
  }
  HRESULT Transform(IResultSink* sink) { return doc_->transformNode(sheet_.get(), sink); }
  HRESULT Transform(std::string* out) { return doc_->transformNode(sheet_.get(), out); }

 private:
  static bool Load(ComPtr<IXMLDOMDocument>& doc, const std::string& path) {
    doc = ComPtr<IXMLDOMDocument>::Attach(NewDOMDocument());
    bool loaded = false;
    // A refusal can show as a failed HRESULT or as success with `loaded` still false; both count.
    return !FAILED(doc->load(path, &loaded)) && loaded;
  }
  ComPtr<IXMLDOMDocument> doc_;
  ComPtr<IXMLDOMDocument> sheet_;
};

std::string Stylesheet(const std::string& output, const std::string& body) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:output " + output + "/>" + body + "</xsl:stylesheet>";
}

// Writes the string value of <doc> and nothing else, so the output has exactly the size of the
// input text.
const std::string kCopyText =
    Stylesheet("method=\"text\"", "<xsl:template match=\"/\"><xsl:value-of select=\"doc\"/></xsl:template>");

// `size` bytes that differ from piece to piece, so that a lost, repeated or
// reordered piece shows.
std::string Numbered(size_t size) {
  std::string text;
  // Appends whole numbers and then cuts: size 7 grows to "0 1 2 3 " and ends as "0 1 2 3". All of
  // it is ASCII without markup, so it passes through the parser and the text method unchanged.
  for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + ' ';
  text.resize(size);
  return text;
}

struct SizeCase {
  const char* name;
  size_t size;
};

class ResultOfSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ResultOfSize, ComesInWholePiecesThenTheRest) {
  const size_t size = GetParam().size;
  TempDir folder;
  Engine engine;
  const std::string text = Numbered(size);
  ASSERT_TRUE(engine.Load(folder, "<doc>" + text + "</doc>", kCopyText));
  RecordingSink sink;
  ASSERT_EQ(engine.Transform(&sink), S_OK);
  EXPECT_EQ(sink.text(), text);
  // Rounds up: 1048577 bytes with pieces of 1048576 make 2 pieces, while 1048576 bytes make 1,
  // with no empty piece after it.
  ASSERT_EQ(sink.pieces.size(), (size + engine::kStreamPiece - 1) / engine::kStreamPiece);
  // Leaves out the last piece, which may be shorter. Written as i + 1 because size() - 1 would
  // wrap around for an empty list.
  for (size_t i = 0; i + 1 < sink.pieces.size(); ++i) EXPECT_EQ(sink.pieces[i].size(), engine::kStreamPiece) << i;
}

// The sizes lie on both sides of a piece's end, where a flush that comes too early, too late or
// twice would show.
INSTANTIATE_TEST_SUITE_P(Stream, ResultOfSize,
                         testing::Values(SizeCase{"OneByte", 1}, SizeCase{"JustUnderAPiece", engine::kStreamPiece - 1},
                                         SizeCase{"OnePiece", engine::kStreamPiece},
                                         SizeCase{"OnePieceAndAByte", engine::kStreamPiece + 1},
                                         SizeCase{"TwoPiecesAndMore", 2 * engine::kStreamPiece + 7}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MethodCase {
  const char* name;
  std::string sheet;
};

class EachMethod : public testing::TestWithParam<MethodCase> {};

// Labels, references and indentation are the serializer's: the pieces must
// add up to the very text the string form gives.
TEST_P(EachMethod, PiecesAddUpToTheWholeText) {
  TempDir folder;
  Engine engine;
  std::string doc = "<doc>";
  // Enough items for every method to need a second piece. The text method writes least: 11 bytes
  // of content and a colon for each item, and 388890 digits in all, make 1348890 bytes against
  // 1048576 in a piece.
  for (int i = 0; i < 80000; ++i) doc += "<item n=\"" + std::to_string(i) + "\">caf\xC3\xA9 &amp; \xE2\x82\xAC</item>";
  ASSERT_TRUE(engine.Load(folder, doc + "</doc>", GetParam().sheet));
  std::string whole;
  ASSERT_EQ(engine.Transform(&whole), S_OK);
  RecordingSink sink;
  // Runs on the same loaded documents as the string form, so the first run must have left them
  // unchanged.
  ASSERT_EQ(engine.Transform(&sink), S_OK);
  // With a single piece the comparison below would say nothing about how pieces join.
  EXPECT_GT(sink.pieces.size(), 1u);
  EXPECT_EQ(sink.text(), whole);
}

const std::string kIdentity =
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy></xsl:template>";

// Xml without indentation is the one case of the four that the rules of ResultStream::Watch do not
// leave whole.
INSTANTIATE_TEST_SUITE_P(
    Stream, EachMethod,
    testing::Values(MethodCase{"Xml", Stylesheet("method=\"xml\"", kIdentity)},
                    MethodCase{"XmlIndented", Stylesheet("method=\"xml\" indent=\"yes\"", kIdentity)},
                    MethodCase{"Html", Stylesheet("method=\"html\"", "<xsl:template match=\"/\"><html><body>"
                                                                     "<xsl:copy-of select=\"doc/item\"/></body></html>"
                                                                     "</xsl:template>")},
                    MethodCase{"Text", Stylesheet("method=\"text\"", "<xsl:template match=\"item\">"
                                                                     "<xsl:value-of select=\"@n\"/>:<xsl:value-of "
                                                                     "select=\".\"/></xsl:template>")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stream, RefusedPieceStopsTheSerializationAndFails) {
  TempDir folder;
  Engine engine;
  const std::string text = Numbered(3 * engine::kStreamPiece);
  ASSERT_TRUE(engine.Load(folder, "<doc>" + text + "</doc>", kCopyText));
  // Of three full pieces, number 0 is taken, number 1 is refused and number 2 must not be offered
  // at all.
  RecordingSink sink(/*refuse=*/1);
  EXPECT_TRUE(FAILED(engine.Transform(&sink)));
  ASSERT_EQ(sink.pieces.size(), 1u);
  EXPECT_EQ(sink.pieces[0], text.substr(0, engine::kStreamPiece));
  EXPECT_EQ(sink.offered_after_refusal, 0);
}

TEST(Stream, EmptyResultHandsOverNothing) {
  TempDir folder;
  Engine engine;
  ASSERT_TRUE(engine.Load(folder, "<doc/>", Stylesheet("method=\"text\"", "<xsl:template match=\"/\"/>")));
  RecordingSink sink;
  EXPECT_EQ(engine.Transform(&sink), S_OK);
  // Not even an empty piece may arrive: PieceBuffer::Flush calls Put only when something is
  // pending.
  EXPECT_TRUE(sink.pieces.empty());
}

TEST(Stream, RunTimeErrorHandsOverNothing) {
  TempDir folder;
  Engine engine;
  // The value-of adds 100 bytes to the result before the message ends the run, so there is text
  // that could wrongly reach the sink.
  ASSERT_TRUE(engine.Load(folder, "<doc>" + Numbered(100) + "</doc>",
                          Stylesheet("method=\"text\"", "<xsl:template match=\"/\"><xsl:value-of select=\"doc\"/>"
                                                        "<xsl:message terminate=\"yes\">stop</xsl:message>"
                                                        "</xsl:template>")));
  RecordingSink sink;
  EXPECT_TRUE(FAILED(engine.Transform(&sink)));
  EXPECT_TRUE(sink.pieces.empty());
}

}  // namespace
