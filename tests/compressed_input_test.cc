// Compressed documents and stylesheets, read as xsltproc reads them (libxml2
// inflates gzip, xz and lzma data): from files and pipes, what they import,
// include and open with document(); broken data is refused with a message
// that says what is wrong, and the output file is left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// Runs the program on good and damaged compressed files and checks exit status, message and output
// file. LayOut fills a fresh folder with one shared set of files, many of the damaged ones made
// from good bytes by a cut or a changed byte, and the table of cases names those files in shell
// commands, so the two must be kept in step. Refused builds the cases where inflating itself
// fails. Two further tests have no fixed expectations: one compares with xsltproc on the same
// folder, the other compares a compressed book with its plain form.
const std::string kXsltproc = "/usr/bin/xsltproc";

// The items stand in the order b, a, so that "ab" can come only from a stylesheet that ran its
// sort.
const std::string kDoc = "<?xml version=\"1.0\"?>\n<doc><item>b</item><item>a</item></doc>\n";

// Wraps top-level elements into a whole stylesheet. The text output method leaves out the XML
// declaration, so the expected outputs can be as short as "ab".
std::string Stylesheet(const std::string& body) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
         "<xsl:output method=\"text\"/>\n" + body + "\n</xsl:stylesheet>\n";
}

// Sorts the items: "ab" for kDoc.
const std::string kSortXsl = Stylesheet(
    "<xsl:template match=\"/\"><xsl:for-each select=\"doc/item\"><xsl:sort/>"
    "<xsl:value-of select=\".\"/></xsl:for-each></xsl:template>");

// Works on its own copy, so one good string can serve several damaged files. at() throws when the
// offset is past the end, so a wrong offset does not go unnoticed.
std::string WithByte(std::string bytes, size_t at, char value) {
  bytes.at(at) = value;
  return bytes;
}

// A document large enough that the parser, given up at a mistake near its
// start, leaves most of it unread.
std::string ManyItems() {
  // Comes to about 53 KB, with each number in an item of its own, so a search for one whole item
  // finds one place.
  std::string text = "<?xml version=\"1.0\"?>\n<doc>\n";
  for (int i = 0; i < 3000; ++i) text += "<item>" + std::to_string(i) + "</item>\n";
  return text + "</doc>\n";
}

// Stored uncompressed (level 0), its text shows through: an ampersand put
// into it is a mistake the parser stops at, and the check at the end fails.
std::string GarbledStored() {
  // Level 0 is needed for the search on the next line: deflated text would not hold the item as
  // plain bytes.
  std::string bytes = Gzip(ManyItems(), 0);
  // Turns <item>7</item> into <&tem>7</item>. The item has to be found: npos + 1 wraps round to 0,
  // and the change would then hit the first byte of the gzip header instead of the text.
  return WithByte(bytes, bytes.find("<item>7</item>") + 1, '&');
}

// The files every case finds in its folder.
void LayOut(const TempDir& root) {
  // Shared by the good file and by the damaged copies below, which therefore differ from it only
  // in the bytes they cut or change.
  const std::string gz = Gzip(kDoc);
  WriteFile(root / "in.xml", kDoc);
  WriteFile(root / "s.xsl", kSortXsl);
  WriteFile(root / "in.xml.gz", gz);
  WriteFile(root / "in.xml.xz", Xz(kDoc));
  WriteFile(root / "in.xml.lzma", Xz(kDoc, true));
  // Plain text under a .gz name: it can be read only if the contents, and not the name, decide
  // whether to inflate.
  WriteFile(root / "plain.xml.gz", kDoc);
  WriteFile(root / "empty.xml.gz", Gzip(""));
  // The XML declaration and its newline take 22 characters, so the cut at 30 falls inside a tag:
  // the first member ends in "<doc><it" and the second starts with "em>b". Losing or separating
  // the second member breaks the document.
  WriteFile(root / "joined.xml.gz", Gzip(kDoc.substr(0, 30)) + Gzip(kDoc.substr(30)));
  // The explicit length 8 keeps the four leading zero bytes; without it the string would end at
  // the first of them and nothing would be appended.
  WriteFile(root / "trailing.xml.gz", gz + std::string("\0\0\0\0junk", 8));
  WriteFile(root / "s.xsl.gz", Gzip(kSortXsl));
  WriteFile(root / "s.xsl.xz", Xz(kSortXsl));
  // Neither module is enough alone: the variable comes from the imported one and the template from
  // the included one, so "imported b" shows that both were inflated.
  WriteFile(root / "modules.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:import href=\"imported.xsl.gz\"/><xsl:include href=\"included.xsl.gz\"/></xsl:stylesheet>");
  WriteFile(root / "imported.xsl.gz", Gzip(Stylesheet("<xsl:variable name=\"word\" select=\"'imported'\"/>")));
  WriteFile(root / "included.xsl.gz",
            Gzip(Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"concat($word, ' ', doc/item)\"/>"
                            "</xsl:template>")));
  // Takes the second item, "a", from the compressed file by a relative name.
  WriteFile(root / "document.xsl",
            Stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"document('in.xml.gz')/doc/item[2]\"/>"
                       "</xsl:template>"));
  WriteFile(root / "mismatch.xml.gz", Gzip("<a>\n<b>\n</a>\n"));
  // Broken ones.
  WriteFile(root / "half.xml.gz", gz.substr(0, gz.size() / 2));
  // A gzip member ends with four bytes of CRC32 and four of length. This cut takes only the
  // length, so all the text is there and still the file is refused.
  WriteFile(root / "no-length.xml.gz", gz.substr(0, gz.size() - 4));
  WriteFile(root / "magic-only.xml.gz", gz.substr(0, 2));
  // The two magic bytes are followed by "h" where the compression method belongs, hence the
  // message about an unknown method.
  WriteFile(root / "not-gzip.xml.gz", "\x1f\x8bhello, world");
  // Eight bytes from the end is the first byte of the CRC32; flipping one bit there leaves the
  // text itself intact.
  WriteFile(root / "bad-check.xml.gz", WithByte(gz, gz.size() - 8, gz[gz.size() - 8] ^ 1));
  // Offset 10 is the first byte after a gzip header without optional fields. Its lowest bit marks
  // the last block and the next two give the type, which OR 6 sets to 3.
  WriteFile(root / "bad-block.xml.gz", WithByte(gz, 10, gz[10] | 6));  // block type 3
  WriteFile(root / "garbled.xml.gz", GarbledStored());
  const std::string xz = Xz(kDoc);
  WriteFile(root / "half.xml.xz", xz.substr(0, xz.size() / 2));
  // The xz stream header is six magic bytes, two of flags and then the CRC32, which starts at
  // offset 8.
  WriteFile(root / "bad-header.xml.xz", WithByte(xz, 8, xz[8] ^ 1));  // the stream header's CRC32
  // .lzma properties that ask for a 4 GiB dictionary, as garbage can.
  WriteFile(root / "huge-dictionary.xml.lzma", std::string(1, '\0') + std::string(14, '\xff') + std::string(3, '\0') + "z-z-");
  const std::string sheet = Gzip(kSortXsl);
  WriteFile(root / "half.xsl.gz", sheet.substr(0, sheet.size() / 2));
  // The output file exists before each run, so a refused case can show that its contents were
  // kept.
  WriteFile(root / "out.txt", "<old>");
}

using Compressed = ScriptCase;

// The table's tests are registered under Table/CompressedInputs, so the plain tests below can use
// the same suite name without this fixture.
class CompressedInputs : public testing::TestWithParam<Compressed> {};

// Each case lays out its own folder, so an output or fifo left by one case cannot reach the next.
TEST_P(CompressedInputs, Run) {
  TempDir root;
  LayOut(root);
  ExpectScriptCase(GetParam(), root, TAVREL_EXE);
}

// With "half.xml.gz" the command reads half.xml.gz s.xsl out.txt; with any last argument but "doc"
// the file takes the stylesheet's place and in.xml is the document. The reason must end in a
// newline, since the one added before url= is what makes the blank line.
Compressed Refused(const std::string& name, const std::string& file, const std::string& reason,
                   const std::string& doc_or_sheet = "doc") {
  const std::string args = doc_or_sheet == "doc" ? file + " s.xsl" : "in.xml " + file;
  return {name, "\"$T\" " + args + " out.txt", 2, reason + "\nurl={root}/" + file + "\nline=0\n", "<old>"};
}

const std::string kEndsEarly = "The compressed data ends early\n";

// The sleeps delay the data, so a pipe is opened before its first bytes arrive. In the fifo case
// timeout ends a writer that nobody reads from, and the exit status is saved before wait can
// replace it. The names must be unique and made of letters, digits and underscores, as GoogleTest
// requires.
INSTANTIATE_TEST_SUITE_P(
    Table, CompressedInputs,
    testing::Values(
        Compressed{"GzipDocument", "\"$T\" in.xml.gz s.xsl out.txt", 0, "", "ab"},
        Compressed{"XzDocument", "\"$T\" in.xml.xz s.xsl out.txt", 0, "", "ab"},
        Compressed{"LzmaDocument", "\"$T\" in.xml.lzma s.xsl out.txt", 0, "", "ab"},
        Compressed{"GzipStylesheet", "\"$T\" in.xml s.xsl.gz out.txt", 0, "", "ab"},
        Compressed{"XzStylesheet", "\"$T\" in.xml.gz s.xsl.xz out.txt", 0, "", "ab"},
        Compressed{"GzipModulesImportedAndIncluded", "\"$T\" in.xml modules.xsl out.txt", 0, "", "imported b"},
        Compressed{"GzipDocumentOpenedByDocumentFunction", "\"$T\" in.xml document.xsl out.txt", 0, "", "a"},
        Compressed{"GzipThroughStandardInput", "(sleep 0.3; cat in.xml.gz) | \"$T\" /dev/stdin s.xsl out.txt", 0,
                   "", "ab"},
        Compressed{"XzThroughProcessSubstitution", "\"$T\" <(sleep 0.3; cat in.xml.xz) <(cat s.xsl.gz) out.txt",
                   0, "", "ab"},
        Compressed{"GzipThroughFifo",
                   "mkfifo f && { timeout 10 sh -c 'sleep 0.3; cat in.xml.gz >f' & } && \"$T\" f s.xsl out.txt; "
                   "s=$?; wait; exit $s",
                   0, "", "ab"},
        // As gzip -d reads them; xsltproc garbles the text past the first.
        Compressed{"JoinedGzipMembersAreOneText", "\"$T\" joined.xml.gz s.xsl out.txt", 0, "", "ab"},
        Compressed{"BytesAfterTheLastMemberAreLeft", "\"$T\" trailing.xml.gz s.xsl out.txt", 0, "", "ab"},
        Compressed{"PlainFileNamedGz", "\"$T\" plain.xml.gz s.xsl out.txt", 0, "", "ab"},
        Compressed{"EmptyGzipIsAnEmptyDocument", "\"$T\" empty.xml.gz s.xsl out.txt", 2,
                   "Document is empty\n\nurl={root}/empty.xml.gz\nline=1\n", "<old>"},
        Compressed{"MistakeInGzipHasItsLine", "\"$T\" mismatch.xml.gz s.xsl out.txt", 2,
                   "Opening and ending tag mismatch: b line 2 and a\n\nurl={root}/mismatch.xml.gz\nline=3\n",
                   "<old>"},
        Refused("GzipCutInHalf", "half.xml.gz", kEndsEarly),
        Refused("GzipWithoutItsLength", "no-length.xml.gz", kEndsEarly),
        Refused("GzipMagicBytesAlone", "magic-only.xml.gz", kEndsEarly),
        Refused("XzCutInHalf", "half.xml.xz", kEndsEarly),
        Refused("StylesheetGzipCutInHalf", "half.xsl.gz", kEndsEarly, "sheet"),
        Refused("GzipMagicBytesBeforeOtherText", "not-gzip.xml.gz",
                "The compressed data is corrupt: unknown compression method\n"),
        Refused("GzipCheckDoesNotMatch", "bad-check.xml.gz", "The compressed data is corrupt: incorrect data check\n"),
        Refused("GzipBlockOfNoType", "bad-block.xml.gz", "The compressed data is corrupt: invalid block type\n"),
        // The fault, not the mistake the parser stopped at.
        Refused("GzipGarbledPastWhereTheParserStops", "garbled.xml.gz",
                "The compressed data is corrupt: incorrect data check\n"),
        Refused("XzHeaderCheckDoesNotMatch", "bad-header.xml.xz", "The compressed data is corrupt\n"),
        Refused("LzmaThatAsksForTooLargeADictionary", "huge-dictionary.xml.lzma",
                "The compressed data needs 4296 MB of memory to be inflated, more than the 100 MB allowed\n"),
        Compressed{"TruncatedGzipThroughStandardInput", "head -c 20 in.xml.gz | \"$T\" /dev/stdin s.xsl out.txt", 2,
                   kEndsEarly + "\nurl=/dev/stdin\nline=0\n", "<old>"}),
    [](const auto& info) { return info.param.name; });

// xsltproc reads the same files to the same text, or refuses them too.
TEST(CompressedInputs, AsXsltprocReadsThem) {
  ASSERT_TRUE(Exists(kXsltproc)) << "xsltproc is missing: install xsltproc";
  TempDir root;
  LayOut(root);
  // Holds broken files as well as good ones. joined.xml.gz is left out because the two programs
  // differ on it.
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"in.xml.gz", "s.xsl"},        {"in.xml.xz", "s.xsl"},      {"in.xml.lzma", "s.xsl"},
      {"in.xml", "s.xsl.gz"},        {"in.xml", "modules.xsl"},   {"in.xml", "document.xsl"},
      {"plain.xml.gz", "s.xsl"},     {"empty.xml.gz", "s.xsl"},   {"half.xml.gz", "s.xsl"},
      {"not-gzip.xml.gz", "s.xsl"},  {"half.xml.xz", "s.xsl"},    {"bad-header.xml.xz", "s.xsl"},
      {"huge-dictionary.xml.lzma", "s.xsl"}};
  for (const auto& [doc, sheet] : runs) {
    // The two programs take their arguments in a different order: document, stylesheet, output
    // here, and the stylesheet before the document for xsltproc.
    const RunResult ours = RunProgram(TAVREL_EXE, {doc, sheet, "ours.txt"}, root.path());
    const RunResult theirs = RunProgram(kXsltproc, {"-o", "theirs.txt", sheet, doc}, root.path());
    // Only success or failure is compared, as exit codes and messages are each program's own.
    EXPECT_EQ(ours.status == 0, theirs.status == 0) << doc << " " << sheet << "\n" << ours.err << theirs.err;
    EXPECT_EQ(ReadFile(root / "ours.txt"), ReadFile(root / "theirs.txt")) << doc << " " << sheet;
    // Without this, the "ab" written for plain.xml.gz would still be there to be read as the
    // result for empty.xml.gz. A file that was never made is no problem, as the result of remove
    // is ignored.
    std::remove((root / "ours.txt").c_str());
    std::remove((root / "theirs.txt").c_str());
  }
}

// A gzip-compressed DocBook book, through docbook-xsl's DTD by the catalog
// and its html stylesheet, is the page of the book as it is.
TEST(CompressedInputs, DocBookBookRendersAsItsPlainText) {
  const std::string html = "/usr/share/xml/docbook/stylesheet/docbook-xsl/html/docbook.xsl";
  ASSERT_TRUE(Exists(html)) << "DocBook XSL is missing: install docbook-xsl";
  TempDir root;
  const std::string book = ReadFile(std::string(TAVREL_FIXTURES) + "/docbook/book.xml");
  WriteFile(root / "book.xml", book);
  WriteFile(root / "book.xml.gz", Gzip(book));
  const RunResult plain = RunProgram(TAVREL_EXE, {"book.xml", html, "plain.html"}, root.path());
  // Stops here on failure, since a missing page would make the comparison below meaningless.
  ASSERT_EQ(plain.status, 0) << plain.err;
  const RunResult compressed = RunProgram(TAVREL_EXE, {"book.xml.gz", html, "compressed.html"}, root.path());
  ASSERT_EQ(compressed.status, 0) << compressed.err;
  // Makes sure the page holds the book's text, so two equally empty pages cannot pass.
  EXPECT_NE(ReadFile(root / "plain.html").find("Exit statuses"), std::string::npos);
  EXPECT_EQ(ReadFile(root / "compressed.html"), ReadFile(root / "plain.html"));
}

}  // namespace
