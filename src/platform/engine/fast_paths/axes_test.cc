/*
 * Checks how XPath text is rewritten into calls of the two extension functions, by comparing
 * strings alone: no document is loaded and no call is evaluated. Table rows pair an expression
 * with the exact text expected back, and a row whose two strings are equal asserts that the
 * expression is left alone. Both tables go through `RewriteAxes`, which tries the sibling matcher
 * and then the union matcher at a token, so a row in either table is exposed to both. Pattern
 * predicates have their own test, because there only the bracketed text may change.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/fast_paths/fast_paths.h"

namespace {

// One table row, filled by position. Both members have the same type, so a row with its strings
// swapped still compiles.
struct Rewrite {
  // Also streamed into the failure message, to tell which row of the table broke.
  const char* expr;
  // Compared character by character. The step inside the call keeps the spacing of the input, as
  // in `position()<4`, while the call's own arguments are joined by a comma and one space.
  const char* rewritten;
};

// Which sibling ranges are rewritten, and which merely look like one.
const Rewrite kSiblingRanges[] = {
    {"following-sibling::*[position() <= 2]",
     "f:sibling-range('following-sibling::*[position() <= 2]', 'f*', 'le', 2)"},
    {"preceding-sibling::item[position()<4]",
     "f:sibling-range('preceding-sibling::item[position()<4]', 'pitem', 'lt', 4)"},
    {"preceding-sibling::item[last()]", "f:sibling-range('preceding-sibling::item[last()]', 'pitem', 'last')"},
    {"following-sibling::node()[position() = last()]",
     "f:sibling-range('following-sibling::node()[position() = last()]', 'fnode()', 'last')"},
    {"following-sibling::text()[$n >= position()]",
     "f:sibling-range('following-sibling::text()[$n >= position()]', 'ftext()', 'le', $n)"},
    {"following-sibling::*[2.5 > position()]",
     "f:sibling-range('following-sibling::*[2.5 > position()]', 'f*', 'lt', 2.5)"},
    {"preceding-sibling::*[position() > last() - $k]",
     "f:sibling-range('preceding-sibling::*[position() > last() - $k]', 'p*', 'gt-tail', $k)"},
    {"preceding-sibling::*[position()>=last()-1]",
     "f:sibling-range('preceding-sibling::*[position()>=last()-1]', 'p*', 'ge-tail', 1)"},
    {"count(following-sibling::a[last()]) + 1",
     "count(f:sibling-range('following-sibling::a[last()]', 'fa', 'last')) + 1"},
    {"following-sibling::a[last()]/b", "f:sibling-range('following-sibling::a[last()]', 'fa', 'last')/b"},
    {"x | following-sibling::a[last()]", "x | f:sibling-range('following-sibling::a[last()]', 'fa', 'last')"},
    {"x[following-sibling::a[last()]]", "x[f:sibling-range('following-sibling::a[last()]', 'fa', 'last')]"},
    // Left alone: a later step, a second predicate, other axes, tests and
    // predicates.
    {"x/following-sibling::a[last()]", "x/following-sibling::a[last()]"},
    {"x//following-sibling::a[last()]", "x//following-sibling::a[last()]"},
    {"following-sibling::a[last()][1]", "following-sibling::a[last()][1]"},
    {"following-sibling::*[position()<=2][self::b]", "f:sibling-range('following-sibling::*[position()<=2]', 'f*', 'le', 2)[self::b]"},
    {"following-sibling::*[last()][@x = 'y' or b/c][d]",
     "f:sibling-range('following-sibling::*[last()]', 'f*', 'last')[@x = 'y' or b/c][d]"},
    {"following-sibling::*[1][self::b]", "f:sibling-range('following-sibling::*[1]', 'f*', 'le', 1)[self::b]"},
    {"preceding-sibling::a[1][@x]/c", "f:sibling-range('preceding-sibling::a[1]', 'pa', 'le', 1)[@x]/c"},
    {"following-sibling::*[1.0][self::b]", "following-sibling::*[1.0][self::b]"},
    {"following-sibling::*[2][self::b]", "following-sibling::*[2][self::b]"},
    {"following-sibling::a[1][b + 1]", "following-sibling::a[1][b + 1]"},
    {"following-sibling::a[last()][b + 1]", "following-sibling::a[last()][b + 1]"},
    {"following-sibling::a[last()][$n]", "following-sibling::a[last()][$n]"},
    {"following-sibling::a[last()][f(b)]", "following-sibling::a[last()][f(b)]"},
    {"following-sibling::a[last()][-b]", "following-sibling::a[last()][-b]"},
    {"following-sibling::a[last()][b][2]", "following-sibling::a[last()][b][2]"},
    {"following-sibling::a[1][last()]", "following-sibling::a[1][last()]"},
    {"following-sibling::p:a[last()]", "following-sibling::p:a[last()]"},
    {"following-sibling::p:*[last()]", "following-sibling::p:*[last()]"},
    {"following-sibling::comment()[last()]", "following-sibling::comment()[last()]"},
    {"following::a[last()]", "following::a[last()]"},
    {"preceding::a[position() < 3]", "preceding::a[position() < 3]"},
    {"child::a[last()]", "child::a[last()]"},
    {"following-sibling::a", "following-sibling::a"},
    {"following-sibling::a[1]", "following-sibling::a[1]"},
    {"following-sibling::a[position() > 2]", "following-sibling::a[position() > 2]"},
    {"following-sibling::a[position() >= 2]", "following-sibling::a[position() >= 2]"},
    {"following-sibling::a[position() = 2]", "following-sibling::a[position() = 2]"},
    {"following-sibling::a[position() <= -1]", "following-sibling::a[position() <= -1]"},
    {"following-sibling::a[position() <= 1 + 1]", "following-sibling::a[position() <= 1 + 1]"},
    {"following-sibling::a[position() <= $p:n]", "following-sibling::a[position() <= $p:n]"},
    {"following-sibling::a[position() <= @n]", "following-sibling::a[position() <= @n]"},
    {"following-sibling::a[2 <= position()]", "following-sibling::a[2 <= position()]"},
    {"following-sibling::a[last() - 1]", "following-sibling::a[last() - 1]"},
    {"following-sibling::a[last() = position()]", "following-sibling::a[last() = position()]"},
    {"following-sibling::a[position() > last() + 1]", "following-sibling::a[position() > last() + 1]"},
    {"following-sibling::a[position() < last() - 1]", "following-sibling::a[position() < last() - 1]"},
    {"following-sibling::a[p:last()]", "following-sibling::a[p:last()]"},
    {"following-sibling::a[position(.) < 2]", "following-sibling::a[position(.) < 2]"},
    {"'following-sibling::a[last()]'", "'following-sibling::a[last()]'"},
    {"$following-sibling", "$following-sibling"},
    {"following-sibling::a[last()", "following-sibling::a[last()"},
};

// Which unions of steps are rewritten, and which merely look like one.
const Rewrite kUnions[] = {
    {"*|text()", "f:union-of-steps('c*', 'ctext()')"},
    {"a | b | c", "f:union-of-steps('ca', 'cb', 'cc')"},
    {"@*|node()", "f:union-of-steps('a*', 'cnode()')"},
    {"child::a|attribute::b|@c|comment()", "f:union-of-steps('ca', 'ab', 'ac', 'ccomment()')"},
    {"processing-instruction()|processing-instruction('x')",
     "f:union-of-steps('cprocessing-instruction()', 'c?x')"},
    {"processing-instruction(\"a'b\")|a", "f:union-of-steps(\"c?a'b\", 'ca')"},
    {"@node()|@text()", "f:union-of-steps('anode()', 'atext()')"},
    {"text|node|comment", "f:union-of-steps('ctext', 'cnode', 'ccomment')"},
    {"count(a|b)", "count(f:union-of-steps('ca', 'cb'))"},
    {"(a|b)[1]", "(f:union-of-steps('ca', 'cb'))[1]"},
    {"x[a|b]", "x[f:union-of-steps('ca', 'cb')]"},
    {"concat(a|b, c|d)", "concat(f:union-of-steps('ca', 'cb'), f:union-of-steps('cc', 'cd'))"},
    // Left alone: a union as a step or beside other operators, steps with
    // predicates, other axes, prefixed names, a single step.
    {"x/(a|b)", "x/(a|b)"},
    {"a|b/c", "a|b/c"},
    {"a/b|c", "a/b|c"},
    {"a|b[1]", "a|b[1]"},
    {"a[1]|b", "a[1]|b"},
    {"(a|b)/c", "(f:union-of-steps('ca', 'cb'))/c"},
    {"a|b = 'x'", "a|b = 'x'"},
    {"-a|b", "-a|b"},
    {"a|.", "a|."},
    {"a|..", "a|.."},
    {"a|self::b", "a|self::b"},
    {"a|descendant::b", "a|descendant::b"},
    {"a|p:b", "a|p:b"},
    {"a|p:*", "a|p:*"},
    {"a|@p:b", "a|@p:b"},
    {"a|$b", "a|$b"},
    {"a|f()", "a|f()"},
    {"a|/b", "a|/b"},
    {"a|//b", "a|//b"},
    {"a", "a"},
    {"'a|b'", "'a|b'"},
    {"a|", "a|"},
};

// The rows turn on exact token shapes. `position()>=last()-1` is nine tokens and becomes `ge-tail`
// with bound 1, which keeps the last two siblings: positions 4 and 5 of 5. `position() <= -1` is
// six tokens, since the minus is one of its own, and matches no shape. `[1]` is taken only when
// another predicate follows, and `[1.0]` not even then, as the token's text is compared with `1`.
TEST(RewriteAxes, RewritesSiblingRangesOnly) {
  // EXPECT rather than ASSERT, so that one failing row does not hide the rows after it.
  for (const Rewrite& rewrite : kSiblingRanges)
    EXPECT_EQ(engine::RewriteAxes(rewrite.expr, "f"), rewrite.rewritten) << rewrite.expr;
}

// A union is taken only where it fills a whole expression, argument, predicate or parenthesis. In
// `a|b/c` the `/` after `b` ends no operand, and a new attempt at `b` fails because `|` stands
// before it.
TEST(RewriteAxes, RewritesUnionsOfStepsOnly) {
  // Scanning resumes after each replaced union, which is how `concat(a|b, c|d)` yields two calls.
  for (const Rewrite& rewrite : kUnions)
    EXPECT_EQ(engine::RewriteAxes(rewrite.expr, "f"), rewrite.rewritten) << rewrite.expr;
}

// A match pattern allows few function calls outside its predicates, so the text there must come
// back untouched.
TEST(RewriteAxes, RewritesInsidePatternPredicatesOnly) {
  // The predicate is passed on without its brackets, so the axis is its first token and counts as
  // the start of a path.
  EXPECT_EQ(engine::RewritePatternPredicates("i[following-sibling::*[position() <= 2][self::i]]", "f"),
            "i[f:sibling-range('following-sibling::*[position() <= 2]', 'f*', 'le', 2)[self::i]]");
  // The outer `|` separates pattern alternatives and stays, while the two predicates are rewritten
  // independently.
  EXPECT_EQ(engine::RewritePatternPredicates("a|b[c|d]/e[@x|@y]", "f"),
            "a|b[f:union-of-steps('cc', 'cd')]/e[f:union-of-steps('ax', 'ay')]");
  // `RewriteAxes` would replace this text as a whole. Here it sees only `last()`, which neither
  // matcher takes.
  EXPECT_EQ(engine::RewritePatternPredicates("following-sibling::a[last()]", "f"), "following-sibling::a[last()]");
  // An unclosed bracket returns the whole pattern as it came, dropping even the predicates already
  // rewritten before it.
  EXPECT_EQ(engine::RewritePatternPredicates("a[b", "f"), "a[b");
}

}  // namespace
