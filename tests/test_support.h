// Helpers for tests that run the built executable in fresh temporary folders.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

// What standard error holds after the usage text was shown.
inline const std::string kUsage =
    "Syntax error!\n"
    "Tavrel takes 3 params: XMLfile XSLfile outputFile\n"
    "XMLfile and XSLfile paths are either absolute, or else relative to the\n"
    "current folder or else (final try) relative to the executable's location\n";

// A fresh folder under $TMPDIR (or /tmp), removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // `name` below the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);
// The names in `folder`, sorted.
std::vector<std::string> ListDir(const std::string& folder);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  double seconds = 0;
  long max_rss_kb = 0;  // peak resident memory
};

// Runs `program` with `args` in `folder`, standard input empty, with the
// environment less the locale variables and the display (no dialog pops up
// on a developer's desktop), plus `env`. A run past `timeout` seconds is
// killed (status 128 + 9).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& folder, const std::map<std::string, std::string>& env = {},
                     double timeout = 120);

// A folder of compiled locales for LOCPATH, made with localedef once per test
// run: en_US.ISO-8859-1, and each of `more` (such as "ja_JP.EUC-JP", named
// with localedef's character-set name) from the first call that asks for it.
const std::string& TestLocales(const std::vector<std::string>& more = {});

// `text` compressed as gzip makes it (zlib's `level`), and as xz makes it,
// or with `alone` in the headerless .lzma format.
std::string Gzip(const std::string& text, int level = -1);
std::string Xz(const std::string& text, bool alone = false);

// A run of tavrel from a bash script, for tables of cases that need the
// shell (pipes, FIFOs, process substitution).
struct ScriptCase {
  std::string name;
  std::string script;  // run by bash in the folder, with $T for tavrel
  int status;
  std::string err;     // after the caption; {root} for the folder
  std::string out;     // out.txt afterwards
};
void PrintTo(const ScriptCase& c, std::ostream* out);
// Runs `c` in `folder` with $T set to `tavrel`, and checks its exit status,
// its standard error and what out.txt holds afterwards.
void ExpectScriptCase(const ScriptCase& c, const TempDir& folder, const std::string& tavrel);

// The test build (`seams`) on in.xml and style.xsl in `dir`, with its fast
// paths into fast.out and with libxslt's own path alone into own.out.
struct BothPaths {
  RunResult fast, own;
};
BothPaths RunBothPaths(const TempDir& dir, const std::string& seams);
