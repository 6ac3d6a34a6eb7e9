// Hostile input: documents and stylesheets from tests/hostile, and large ones
// made here. Each run must end with status 0 or 2 and one message of the
// expected shape, within kSeconds and kMegabytes, write no file but its
// output and the further documents it may write, fetch nothing, and leave an
// existing output as it was on failure.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Bounds for every case, on the slowest machine CI runs on; the heaviest case
// here takes about two seconds and 70 MB.
constexpr double kSeconds = 20;
#ifdef TAVREL_SANITIZED
constexpr long kMegabytes = 1024;  // the sanitizers' shadow memory comes on top
#else
constexpr long kMegabytes = 256;
#endif

// One run of tavrel. Both suites fill this by position, so the order of the fields is part of
// every entry below, and the last two may be left out. A run that ends with status 0 is judged by
// output and written, any other by start. The default output is compared as it stands, so an entry
// with status 0 has to give its own.
struct Hostile {
  std::string name;
  std::string doc;    // in tests/hostile, or made by Generated()
  std::string xsl;
  int status;
  std::string start;  // what standard error starts with after the caption
  std::string output = "<missing>";
  std::map<std::string, std::string> written = {};  // further documents: path → bytes
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of the bytes of the struct.
void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }

const std::string kHostile = std::string(TAVREL_FIXTURES) + "/../hostile";

// Large inputs are made, not kept: nested and quadratic entity expansion,
// extreme depth, a text node beyond libxml2's limit, many elements.
std::string Generated(const std::string& name) {
  // The entity holds 100,000 bytes and is referenced 100,000 times, so some 400 KB of input would
  // expand to 10,000,000,000 bytes. No entity refers to another, so a limit on nesting alone would
  // not stop it.
  if (name == "quadratic-entity.xml") {
    return "<!DOCTYPE r [<!ENTITY a \"" + std::string(100000, 'x') + "\">]><r>" + [] {
      std::string refs;
      for (int i = 0; i < 100000; ++i) refs += "&a;";
      return refs;
    }() + "</r>";
  }
  // The closing tags match the opening ones, so the depth is the only thing the parser can object
  // to. The expected message names a depth of 256, far before the innermost of the 100,000
  // elements.
  if (name == "deep.xml") {
    std::string doc;
    for (int i = 0; i < 100000; ++i) doc += "<a>";
    for (int i = 0; i < 100000; ++i) doc += "</a>";
    return doc;
  }
  // One byte more than ten million.
  if (name == "huge-text.xml") return "<r>" + std::string(10'000'001, 't') + "</r>";
  if (name == "wide.xml") {
    std::string doc = "<r>";
    for (int i = 0; i < 200000; ++i) doc += "<i/>";
    return doc + "</r>";
  }
  // The 200 children and their parent r make 201 elements, the number that ForEachProduct's
  // expected output is built on.
  if (name == "some.xml") {
    std::string doc = "<r>";
    for (int i = 0; i < 200; ++i) doc += "<i/>";
    return doc + "</r>";
  }
  // An empty result means that the name is not a generated one, and the caller then keeps the file
  // copied from the corpus.
  return "";
}

// A listener on loopback that the network URLs of the corpus point at
// (PORT in the files): it must never be contacted.
class Listener {
 public:
  // SOCK_NONBLOCK lets Contacted() return at once when nobody has connected, and SOCK_CLOEXEC
  // keeps the socket out of the programs the test starts. The address leaves the port at zero, so
  // the system picks a free one and getsockname reads it back.
  Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback listener");
    port_ = std::to_string(ntohs(address.sin_port));
  }
  ~Listener() { close(fd_); }
  const std::string& port() const { return port_; }
  // Called after the run has ended: the system completes a connection to a listening socket by
  // itself and queues it, so one made during the run is still found here. Each call takes one
  // connection off the queue.
  bool Contacted() {
    const int connection = accept(fd_, nullptr, nullptr);
    if (connection < 0) return false;
    close(connection);
    return true;
  }

 private:
  int fd_;
  std::string port_;
};

std::string WithPort(std::string text, const std::string& port) {
  for (size_t at; (at = text.find("PORT")) != std::string::npos;) text.replace(at, 4, port);
  return text;
}

// The fixture holds nothing: each case makes its own folder and listener, so no case sees
// another's files or connections.
class HostileInput : public testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, EndsCleanly) {
  const Hostile& c = GetParam();
  TempDir root;
  Listener network;
  // The whole corpus is copied, not just the two files of the case, so that files which refer to
  // each other by relative names find each other, and so that the URLs carry this listener's port.
  for (const std::string& name : ListDir(kHostile))
    WriteFile(root / name, WithPort(ReadFile(kHostile + "/" + name), network.port()));
  // Written after the corpus, so a generated file would replace a copied one of the same name.
  for (const std::string& name : {c.doc, c.xsl}) {
    const std::string made = Generated(name);
    if (!made.empty()) WriteFile(root / name, made);
  }
  const std::string old = "old output";
  // Must be in place before the folder is listed below, since out.txt is then expected after the
  // run whether it succeeds or fails.
  WriteFile(root / "out.txt", old);
  std::set<std::string> after;
  for (const std::string& name : ListDir(root.path())) after.insert(name);
  // Only the first part of the path counts, as the folder is compared by its top-level names:
  // "newdir/written.txt" adds "newdir", while "written.txt" has no slash and is added whole.
  for (const auto& [name, bytes] : c.written) after.insert(name.substr(0, name.find('/')));

  const RunResult result = RunProgram(TAVREL_EXE, {c.doc, c.xsl, "out.txt"}, root.path(), {}, kSeconds);
  EXPECT_EQ(result.status, c.status) << result.err.substr(0, 2000);
  const std::string start = "Syntax error!\n" + c.start;
  if (c.status == 0) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(root / "out.txt"), c.output);
    for (const auto& [name, bytes] : c.written) EXPECT_EQ(ReadFile(root / name), bytes) << name;
  } else {
    // Only the beginning is compared, because what follows can differ from run to run, such as the
    // folder's path or the listener's port.
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err.substr(0, 2000);
    EXPECT_EQ(ReadFile(root / "out.txt"), old);
  }
  // This matters most for error-per-node.xsl on wide.xml, where 200,000 elements could each add a
  // message.
  EXPECT_LE(result.err.size(), 20000u) << "one message, not a flood";
  EXPECT_FALSE(network.Contacted()) << "something was fetched from the network";
  const std::vector<std::string> listed = ListDir(root.path());
  // Comparing whole sets catches a file that was left behind, such as a temporary one, as well as
  // an input that is gone.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), after) << "no other file made or removed";
  // Looked up by itself because a file beside the folder would not show in the listing above.
  EXPECT_FALSE(Exists(root / "../escaped.txt")) << "a further document left the output's folder";
  EXPECT_LT(result.seconds, kSeconds);
  // The run reports kilobytes, so the bound of 256 becomes 262,144.
  EXPECT_LT(result.max_rss_kb, kMegabytes * 1024);
}

// A main result of the text "y" by the default output method.
const std::string kXmlY = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\ny\n";

// The suite below checks only how the message of a recursion case starts, so this text is looked
// for in the last test.
const char* const kRecursion =
    "xsltApplySequenceConstructor: A potential infinite template recursion was detected.\n";

INSTANTIATE_TEST_SUITE_P(
    Documents, HostileInput,
    testing::Values(
        Hostile{"Truncated", "truncated.xml", "text.xsl", 2, "Premature end of data in tag b line 1\n\n"},
        Hostile{"WrongNesting", "wrong-nesting.xml", "text.xsl", 2, "Opening and ending tag mismatch: b line 1 and a\n"},
        Hostile{"BadEncodingDeclaration", "bad-encoding-declaration.xml", "text.xsl", 2,
                "Unsupported encoding bogus-enc\n"},
        Hostile{"InvalidUtf8", "invalid-utf8.xml", "text.xsl", 2, "Input is not proper UTF-8, indicate encoding !\n"},
        Hostile{"NulByte", "nul-byte.xml", "text.xsl", 2, "Char 0x0 out of allowed range\n"},
        Hostile{"ByteOrderMarkContradictsDeclaration", "bom-contradicts-declaration.xml", "text.xsl", 2,
                "Document labelled UTF-16 but has UTF-8 content\n"},
        Hostile{"Empty", "empty.xml", "text.xsl", 2, "Document is empty\n"},
        Hostile{"NestedEntityBomb", "entity-bomb.xml", "text.xsl", 2, "Detected an entity reference loop\n"},
        Hostile{"QuadraticEntityBlowup", "quadratic-entity.xml", "text.xsl", 2,
                "Detected an entity reference loop\n"},
        Hostile{"VeryDeepNesting", "deep.xml", "text.xsl", 2,
                "Excessive depth in document: 256\n"},
        Hostile{"TextNodeBeyondTheLimit", "huge-text.xml", "text.xsl", 2, "xmlSAX2Characters: huge text node\n"},
        Hostile{"EntityOnTheNetwork", "network-entity.xml", "text.xsl", 2,
                "Attempt to load network entity http://127.0.0.1:"},
        Hostile{"MissingEntity", "missing-entity.xml", "text.xsl", 2, "failed to load external entity \""},
        Hostile{"XIncludeOnTheNetwork", "network-xinclude.xml", "text.xsl", 2,
                "Attempt to load network entity http://127.0.0.1:"},
        Hostile{"XIncludeOnTheNetworkFallsBack", "network-xinclude-fallback.xml", "text.xsl", 0, "", "xml text ftp"},
        Hostile{"DtdOnTheNetworkIsSkipped", "network-dtd.xml", "text.xsl", 0, "", "dtd on the network"},
        Hostile{"MissingDtdIsSkipped", "missing-dtd.xml", "text.xsl", 0, "", "dtd missing"},
        Hostile{"CatalogTheDocumentNamesIsNotRead", "network-catalog.xml", "text.xsl", 0, "",
                "catalog on the network"}),
    [](const auto& info) { return info.param.name; });

// Here the stylesheet is what varies. Compilation and runtime errors are matched up to "file ",
// before the name of the file. ForEachProduct expects 201 × 201 × 201 = 8,120,601 dots, so a long
// but finite run has to complete within the bounds.
INSTANTIATE_TEST_SUITE_P(
    Stylesheets, HostileInput,
    testing::Values(
        Hostile{"NotAStylesheet", "small.xml", "not-a-stylesheet.xsl", 2, "compilation error: file "},
        Hostile{"IncludesItself", "small.xml", "includes-itself.xsl", 2, "compilation error: file "},
        Hostile{"ImportCycle", "small.xml", "import-cycle-a.xsl", 2, "compilation error: file "},
        Hostile{"TemplateRecursion", "small.xml", "template-recursion.xsl", 2, "runtime error: file "},
        Hostile{"CallTemplateLoop", "small.xml", "call-template-loop.xsl", 2, "runtime error: file "},
        Hostile{"VariableRecursion", "small.xml", "variable-recursion.xsl", 2, "runtime error: file "},
        Hostile{"ForEachProduct", "some.xml", "for-each-product.xsl", 0, "", std::string(201 * 201 * 201, '.')},
        Hostile{"ErrorPerNodeOfALargeDocument", "wide.xml", "error-per-node.xsl", 2, "runtime error: file "},
        Hostile{"ExslDocument", "small.xml", "exsl-document.xsl", 0, "", kXmlY, {{"written.txt", "x"}}},
        Hostile{"ExslDocumentInANewFolder", "small.xml", "exsl-document-folder.xsl", 0, "", kXmlY,
                {{"newdir/written.txt", "x"}}},
        Hostile{"XslDocument", "small.xml", "xsl-document.xsl", 0, "", kXmlY, {{"written.txt", "x"}}},
        Hostile{"SaxonOutput", "small.xml", "saxon-output.xsl", 0, "", kXmlY, {{"written.txt", "x"}}},
        Hostile{"ExslDocumentOutOfTheFolder", "small.xml", "exsl-document-parent.xsl", 2, "runtime error: file "},
        Hostile{"ExslDocumentByAbsoluteName", "small.xml", "exsl-document-absolute.xsl", 2, "runtime error: file "},
        Hostile{"ExslDocumentOnTheNetwork", "small.xml", "exsl-document-network.xsl", 2, "runtime error: file "},
        Hostile{"ExslDocumentOverAnInput", "small.xml", "exsl-document-over-input.xsl", 2, "runtime error: file "},
        Hostile{"ExslDocumentTwice", "small.xml", "exsl-document-twice.xsl", 0, "", kXmlY, {{"twice.txt", "x"}}},
        Hostile{"ExslDocumentsBeyondTheCap", "wide.xml", "exsl-document-too-many.xsl", 2, "runtime error: file "},
        Hostile{"DocumentOnTheNetworkIsAnEmptyNodeSet", "small.xml", "network-document.xsl", 0, "", "[0]"},
        Hostile{"IncludeOnTheNetwork", "small.xml", "network-include.xsl", 2,
                "Attempt to load network entity http://127.0.0.1:"},
        Hostile{"MissingDocumentIsAnEmptyNodeSet", "small.xml", "missing-document.xsl", 0, "", "[0]"}),
    [](const auto& info) { return info.param.name; });

// The user's catalog may name further catalogs on the network: they are not
// read, and the catalog's own local entries still are.
TEST(HostileInput, CatalogsOnTheNetworkAreNotRead) {
  TempDir root;
  Listener network;
  WriteFile(root / "catalog.xml",
            WithPort("<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
                     "<delegateSystem systemIdStartString=\"http://example.org/\" "
                     "catalog=\"http://127.0.0.1:PORT/delegate.xml\"/>\n"
                     "<nextCatalog catalog=\"http://127.0.0.1:PORT/next.xml\"/>\n"
                     "<system systemId=\"http://example.net/r.dtd\" uri=\"r.dtd\"/>\n"
                     "</catalog>\n",
                     network.port()));
  WriteFile(root / "r.dtd", "<!ENTITY e \"local\">");
  // This system identifier falls under the delegateSystem prefix, so resolving it would lead to
  // the catalog on the network. The document uses no entity, so its text "x" comes out without the
  // DTD.
  WriteFile(root / "in.xml", "<!DOCTYPE r SYSTEM \"http://example.org/r.dtd\"><r>x</r>");
  // The host example.net is outside the delegate's prefix and has a system entry of its own. The
  // entity e is declared only in r.dtd, so the output "local" proves that the entry was followed.
  WriteFile(root / "mapped.xml", "<!DOCTYPE r SYSTEM \"http://example.net/r.dtd\"><r>&e;</r>");
  WriteFile(root / "text.xsl", ReadFile(kHostile + "/text.xsl"));
  for (const auto& [doc, output] : {std::pair{"in.xml", "x"}, std::pair{"mapped.xml", "local"}}) {
    SCOPED_TRACE(doc);
    const RunResult result = RunProgram(TAVREL_EXE, {doc, "text.xsl", "out.txt"}, root.path(),
                                        {{"XML_CATALOG_FILES", root / "catalog.xml"}}, kSeconds);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(root / "out.txt"), output);
    // Checked inside the loop, so that a connection is reported with the document that caused it.
    EXPECT_FALSE(network.Contacted()) << "a catalog was fetched from the network";
  }
}

// The recursion limits name themselves in the message, without advice that
// a user of tavrel cannot follow.
TEST(HostileInput, RecursionIsStoppedByTheEngineLimit) {
  TempDir root;
  for (const std::string name : {"template-recursion.xsl", "call-template-loop.xsl", "variable-recursion.xsl"}) {
    WriteFile(root / name, ReadFile(kHostile + "/" + name));
    WriteFile(root / "small.xml", ReadFile(kHostile + "/small.xml"));
    const RunResult result = RunProgram(TAVREL_EXE, {"small.xml", name, "out.txt"}, root.path(), {}, kSeconds);
    EXPECT_EQ(result.status, 2);
    // Searched for anywhere in the message, since the caption and the place of the error come
    // before it.
    EXPECT_NE(result.err.find(kRecursion), std::string::npos) << name << ": " << result.err;
    // libxslt's advice names xsltproc's options, which tavrel has not.
    EXPECT_EQ(result.err.find("You can adjust"), std::string::npos) << name << ": " << result.err;
    EXPECT_EQ(result.err.find("--max"), std::string::npos) << name << ": " << result.err;
  }
}

}  // namespace
