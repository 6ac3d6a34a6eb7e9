// The graphical toolkit is loaded only to show a dialog: never on success,
// never without a display. The dynamic loader's own log tells what was looked
// for.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct Loaded {
  RunResult result;
  std::string log;  // what the loader searched for and loaded
};

Loaded RunLogged(const std::vector<std::string>& args, std::map<std::string, std::string> env) {
  TempDir root;
  WriteFile(root / "in.xml", "<doc/>");
  WriteFile(root / "s.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\">ok</xsl:template></xsl:stylesheet>");
  MakeDirs(root / "log");
  env["LD_DEBUG"] = "libs";
  env["LD_DEBUG_OUTPUT"] = root / "log/ld";
  Loaded loaded{RunProgram(TAVREL_EXE, args, root.path(), env), ""};
  for (const std::string& name : ListDir(root / "log")) loaded.log += ReadFile(root / ("log/" + name));
  return loaded;
}

bool LooksForAToolkit(const std::string& log) {
  for (const char* library : {"libgtk", "libgdk", "libX11", "libwayland"})
    if (log.find(library) != std::string::npos) return true;
  return false;
}

// A display number nobody serves.
const std::map<std::string, std::string> kUnreachableDisplay{{"DISPLAY", ":4093"}};

TEST(Dialog, SuccessLoadsNoGraphicalLibraryEvenWithADisplay) {
  const Loaded run = RunLogged({"in.xml", "s.xsl", "out.txt"}, kUnreachableDisplay);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  ASSERT_NE(run.log.find("libxslt"), std::string::npos) << "the loader wrote no log";
  EXPECT_FALSE(LooksForAToolkit(run.log));
}

TEST(Dialog, FailureWithoutADisplayLoadsNoGraphicalLibrary) {
  const Loaded run = RunLogged({"in.xml"}, {});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.err, kUsage);
  ASSERT_NE(run.log.find("libxslt"), std::string::npos) << "the loader wrote no log";
  EXPECT_FALSE(LooksForAToolkit(run.log));
}

TEST(Dialog, UnreachableDisplayLeavesStandardErrorAlone) {
  const Loaded run = RunLogged({"missing.xml", "s.xsl", "out.txt"}, kUnreachableDisplay);
  EXPECT_EQ(run.result.status, 2);
  EXPECT_EQ(run.result.err.rfind("Syntax error!\nThe file cannot be read: No such file or directory\n\nurl=", 0), 0u)
      << run.result.err;
  EXPECT_EQ(run.result.err.find("Gtk"), std::string::npos) << run.result.err;
  // The toolkit was looked for, which shows that the log above can see it.
  EXPECT_NE(run.log.find("libgtk-3.so.0"), std::string::npos);
}

}  // namespace
