/*
 * Holds two functions to one table: RewriteRootPaths has to produce the expected text, and
 * MayHoldRootPath, a cheaper scan of the characters, has to say yes to every expression that the
 * rewrite changes. A new row is thus checked against both.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/fast_paths/fast_paths.h"

namespace {

// Equal strings mean that the expression is left alone; the second test relies on that to choose
// its rows.
struct Rewrite {
  const char* expr;
  // The path is quoted with apostrophes unless it holds one, then with double quotes; `//a[@x =
  // "it's"]` holds both and so stays as it is.
  const char* rewritten;
};

// Which paths from the root are evaluated once per document, and which
// merely look like one.
const Rewrite kRewrites[] = {
    {"//item[@name = @ref]", "f:root-path('//item[@name = @ref]')"},
    {"//item", "f:root-path('//item')"},
    {"count(//item[1])", "f:root-path('//item[1]', 'count')"},
    {"count( //a/b[1] ) + 1", "f:root-path('//a/b[1]', 'count') + 1"},
    {"sum(//a/b[1])", "sum(f:root-path('//a/b[1]'))"},
    {"p:count(//a/b[1])", "p:count(f:root-path('//a/b[1]'))"},
    {"/a/b[1]", "f:root-path('/a/b[1]')"},
    {"//a[@x = 'y']", "f:root-path(\"//a[@x = 'y']\")"},
    {"//a[@x = \"it's\"]", "//a[@x = \"it's\"]"},
    {"(//a[b])[1]", "(f:root-path('//a[b]'))[1]"},
    {"item[@ref = //g/i[@n]/b]", "item[@ref = f:root-path('//g/i[@n]/b')]"},
    {"x[//b[c]]", "x[f:root-path('//b[c]')]"},
    {"x or //a[b] and //c[d] != 2", "x or f:root-path('//a[b]') and f:root-path('//c[d]') != 2"},
    {"concat(//a[1], //b[2])", "concat(f:root-path('//a[1]'), f:root-path('//b[2]'))"},
    {"//a[f:first-of-key('k', .)]", "f:root-path(\"//a[f:first-of-key('k', .)]\")"},
    {"//a[f:filter('b[@c = $v]')]", "//a[f:filter('b[@c = $v]')]"},
    {"//a[f:nosuch()]", "//a[f:nosuch()]"},
    {"//a[key('k', 'v')]/b", "f:root-path(\"//a[key('k', 'v')]/b\")"},
    {"//a[count(b) > 1 and not(c)][last()]", "f:root-path('//a[count(b) > 1 and not(c)][last()]')"},
    {"//p:a[p:b]", "f:root-path('//p:a[p:b]')"},
    {"//a[@n]/b", "f:root-path('//a[@n]/b')"},
    // Not the same nodes everywhere, not a path from the root, or one
    // whose order before libxml2's sort may show.
    {"//a[@x = $v]", "//a[@x = $v]"},
    {"//a[@x = current()/@y]", "//a[@x = current()/@y]"},
    {"//a[generate-id() = 'x']", "//a[generate-id() = 'x']"},
    {"//a[document('d.xml')]", "//a[document('d.xml')]"},
    {"//a[p:f()]", "//a[p:f()]"},
    {"//a[nosuch()]", "//a[nosuch()]"},
    {"//a[1] | //b[1]", "//a[1] | //b[1]"},
    {"x | //b[1]", "x | //b[1]"},
    {"2 * //a[1]", "2 * //a[1]"},
    {"//a[1]/@n", "//a[1]/@n"},
    {"//a[1]/attribute::n", "//a[1]/attribute::n"},
    {"//a[1]/namespace::*", "//a[1]/namespace::*"},
    {"count(//a)", "count(//a)"},
    {"$x//a[1]", "$x//a[1]"},
    {"x//a[1]", "x//a[1]"},
    {"f()//a[1]", "f()//a[1]"},
    {"(x)//a[1]", "(x)//a[1]"},
    {"/a/b", "/a/b"},
    {"/", "/"},
    {"(ancestor::book|/)[last()]", "(ancestor::book|/)[last()]"},
    {"'//a[1]'", "'//a[1]'"},
    {"//a[", "//a["},
};

// In `count(//item[1])` the path ends before the closing bracket, and count with its brackets is
// replaced too. `count(//a)` stays, because a path that is only part of an expression is taken
// only with a bracket in it.
TEST(RootPaths, RewrittenAndLeftAlone) {
  for (const Rewrite& rewrite : kRewrites)
    EXPECT_EQ(engine::RewriteRootPaths(rewrite.expr, "f"), rewrite.rewritten) << rewrite.expr;
}

// The check runs one way. A yes for an unchanged expression is allowed, as for `//a[1] | //b[1]`,
// which the scan accepts at its first slash.
TEST(RootPaths, QuickLookFindsEveryRewrite) {
  for (const Rewrite& rewrite : kRewrites) {
    // The std::string makes this compare characters; two plain pointers would compare addresses.
    if (std::string(rewrite.expr) != rewrite.rewritten) {
      EXPECT_TRUE(engine::MayHoldRootPath(rewrite.expr)) << rewrite.expr;
    }
  }
  // The bracket passes the first check, but the only slash follows a name.
  EXPECT_FALSE(engine::MayHoldRootPath("a/b[1]"));
  // Here `//` passes the first check, but the path starts from a variable.
  EXPECT_FALSE(engine::MayHoldRootPath("$x//a"));
  // Starts at the root, yet has neither `//` nor `[`, so the scan stops at once.
  EXPECT_FALSE(engine::MayHoldRootPath("/a/b"));
}

}  // namespace
