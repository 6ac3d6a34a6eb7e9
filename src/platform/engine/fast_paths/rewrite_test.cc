/*
 * Runs a table of XPath expressions through engine::RewriteIdiomCalls and compares the text that
 * comes back with what each row expects. A row is tried twice, with the last argument false and
 * then true, and the prefix is `f` both times, which is why the calls in the expected texts start
 * with `f:`. Many rows expect their own input back: they are near misses that fix where rewriting
 * has to stop. No expression is evaluated against a document here, so a row shows what the text
 * becomes and not that both forms select the same nodes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/fast_paths/fast_paths.h"

namespace {

// One row of the table, filled by position, so the order of the fields matters. A row with two
// strings leaves the third null through its default initializer.
struct Rewrite {
  // Spacing in the input is deliberate. In `key ( "r" , @region ) [ 1 ]/total` the blanks between
  // the arguments must come through unchanged, while the predicate and the blanks around it go.
  const char* expr;
  // The exact text expected when the last argument is false, rewritten calls and untouched
  // surroundings alike. It equals `expr` where nothing may change: `key('r', .)[10]` has to stay,
  // though its predicate starts with the same digit as `[1]`.
  const char* rewritten;
  // With the generate-id() comparisons too; null: as `rewritten`.
  const char* with_tests = nullptr;
};

// Which expressions are the first node of a key's group, and which merely
// look like one.
const Rewrite kRewrites[] = {
    {"key('r', @region)[1]", "f:first-of-key('r', @region)"},
    {"key ( \"r\" , @region ) [ 1 ]/total", "f:first-of-key(\"r\" , @region )/total"},
    {"generate-id() = generate-id(key('r',@r)[1])", "generate-id() = generate-id(f:first-of-key('r',@r))",
     "f:is-first-of-key('r',@r)"},
    {"count(.|key('c', concat(@a, ',', @b))[1]) = 1",
     "count(.|f:first-of-key('c', concat(@a, ',', @b))) = 1"},
    {"key('a', key('b', .)[1]/@x)[1]", "f:first-of-key('a', f:first-of-key('b', .)/@x)"},
    {"2*key('r', .)[1]", "2*f:first-of-key('r', .)"},
    {"key('r', .)[2]", "key('r', .)[2]"},
    {"key('r', .)[1 + 0]", "key('r', .)[1 + 0]"},
    {"key('r', .)[10]", "key('r', .)[10]"},
    {"key('r', .)", "key('r', .)"},
    {"key($name, .)[1]", "key($name, .)[1]"},
    {"key('p:r', .)[1]", "f:first-of-key('p:r', .)"},
    {"key(':r', .)[1]", "key(':r', .)[1]"},
    {"key('p:', .)[1]", "key('p:', .)[1]"},
    {"key('a:b:c', .)[1]", "key('a:b:c', .)[1]"},
    {"key('r', .)[position()=1]", "f:first-of-key('r', .)"},
    {"key('r', .)[ position ( ) = 1 ]/@a", "f:first-of-key('r', .)/@a"},
    {"key('r', .)[position() = 10]", "key('r', .)[position() = 10]"},
    {"key('r', .)[position()]", "key('r', .)[position()]"},
    {"key('r', .)[1.5]", "key('r', .)[1.5]"},
    {"(key('r', .))[1]", "f:first-of-key('r', .)"},
    {"count(( key('r', .) ) [ position() = 1 ])", "count(f:first-of-key('r', .))"},
    {"(key('r', .) | x)[1]", "(key('r', .) | x)[1]"},
    {"f(key('r', .))[1]", "f(key('r', .))[1]"},
    {"(key('r', .))", "(key('r', .))"},
    {"generate-id() = generate-id((key('r', @r))[1])", "generate-id() = generate-id(f:first-of-key('r', @r))",
     "f:is-first-of-key('r', @r)"},
    {"key('', .)[1]", "key('', .)[1]"},
    {"key('r', 'a', 'b')[1]", "key('r', 'a', 'b')[1]"},
    {"key('r')[1]", "key('r')[1]"},
    {"x:key('r', .)[1]", "x:key('r', .)[1]"},
    {"monkey('r', .)[1]", "monkey('r', .)[1]"},
    {"'key(\"r\", .)[1]'", "'key(\"r\", .)[1]'"},
    {"$key", "$key"},
    {"key('r', '(')[1]", "f:first-of-key('r', '(')"},
    {"key('r', .", "key('r', ."},
    {"generate-id() = generate-id(key('r', @r)[1])", "generate-id() = generate-id(f:first-of-key('r', @r))",
     "f:is-first-of-key('r', @r)"},
    {"order[generate-id(key('r',@r)[1])=generate-id(.)]", "order[generate-id(f:first-of-key('r',@r))=generate-id(.)]",
     "order[f:is-first-of-key('r',@r)]"},
    {"x and generate-id() = generate-id(key('r', @r)[1]) or y",
     "x and generate-id() = generate-id(f:first-of-key('r', @r)) or y", "x and f:is-first-of-key('r', @r) or y"},
    {"f(generate-id( . ) = generate-id( key('r', key('s', .)[1])[1] ), 2)",
     "f(generate-id( . ) = generate-id( f:first-of-key('r', f:first-of-key('s', .)) ), 2)",
     "f(f:is-first-of-key('r', f:first-of-key('s', .)), 2)"},
    {"1 = generate-id() = generate-id(key('r', @r)[1])", "1 = generate-id() = generate-id(f:first-of-key('r', @r))"},
    {"generate-id() = generate-id(key('r', @r)[1]) = false()",
     "generate-id() = generate-id(f:first-of-key('r', @r)) = false()"},
    {"generate-id() != generate-id(key('r', @r)[1])", "generate-id() != generate-id(f:first-of-key('r', @r))"},
    {"generate-id(..) = generate-id(key('r', .)[1])", "generate-id(..) = generate-id(f:first-of-key('r', .))"},
    {"generate-id(@a) = generate-id(key('r', .)[1])", "generate-id(@a) = generate-id(f:first-of-key('r', .))"},
    {"my-generate-id() = generate-id(key('r', .)[1])", "my-generate-id() = generate-id(f:first-of-key('r', .))"},
    {"generate-id() = generate-id(key('r', .)[2])", "generate-id() = generate-id(key('r', .)[2])"},
    {"count(preceding-sibling::order) + 1", "f:count-preceding-siblings('order') + 1"},
    {"count ( preceding-sibling :: * )", "f:count-preceding-siblings('*')"},
    {"x[count(preceding-sibling::é-1) = 2]", "x[f:count-preceding-siblings('é-1') = 2]"},
    {"count(preceding-sibling::p:order)", "count(preceding-sibling::p:order)"},
    {"count(preceding-sibling::order[1])", "count(preceding-sibling::order[1])"},
    {"count(preceding-sibling::node())", "count(preceding-sibling::node())"},
    {"count(preceding-sibling::order | .)", "count(preceding-sibling::order | .)"},
    {"count(../preceding-sibling::order)", "count(../preceding-sibling::order)"},
    {"sum(preceding-sibling::row/id)", "f:sum-preceding-siblings('row', 'id')"},
    {"1 + sum ( preceding-sibling :: * / * ) div 2", "1 + f:sum-preceding-siblings('*', '*') div 2"},
    {"sum(preceding-sibling::order/@qty)", "f:sum-preceding-siblings('order', '@qty')"},
    {"sum(preceding-sibling::order/ @ qty)", "f:sum-preceding-siblings('order', '@qty')"},
    {"sum(preceding-sibling::order)", "f:sum-preceding-siblings('order', '')"},
    {"sum(preceding-sibling::order/@*)", "sum(preceding-sibling::order/@*)"},
    {"sum(preceding-sibling::order/@p:q)", "sum(preceding-sibling::order/@p:q)"},
    {"sum(preceding-sibling::order/p:q)", "sum(preceding-sibling::order/p:q)"},
    {"sum(preceding-sibling::order/text())", "sum(preceding-sibling::order/text())"},
    {"sum(preceding-sibling::order/node())", "sum(preceding-sibling::order/node())"},
    {"sum(preceding-sibling::order/child::line)", "sum(preceding-sibling::order/child::line)"},
    {"sum(preceding-sibling::order//line)", "sum(preceding-sibling::order//line)"},
    {"sum(preceding-sibling::order/line/@q)", "sum(preceding-sibling::order/line/@q)"},
    {"sum(preceding-sibling::order[1]/line)", "sum(preceding-sibling::order[1]/line)"},
    {"sum(preceding-sibling::order/line[1])", "sum(preceding-sibling::order/line[1])"},
    {"sum(preceding-sibling::order/line | x)", "sum(preceding-sibling::order/line | x)"},
    {"sum(preceding::order/line)", "sum(preceding::order/line)"},
    {"sum(following-sibling::order/line)", "sum(following-sibling::order/line)"},
    {"checksum(preceding-sibling::order)", "checksum(preceding-sibling::order)"},
    {"p:sum(preceding-sibling::order)", "p:sum(preceding-sibling::order)"},
    {"sum(../preceding-sibling::order)", "sum(../preceding-sibling::order)"},
    {"count(preceding-sibling::-a)", "count(preceding-sibling::-a)"},
    {"my-count(preceding-sibling::a)", "my-count(preceding-sibling::a)"},
    {"'count(preceding-sibling::a)'", "'count(preceding-sibling::a)'"},
};

// Holds no state of its own; the row arrives through GetParam(). Copying a row copies only
// pointers, which stay valid because they point at string literals.
class RewriteTest : public testing::TestWithParam<Rewrite> {};

// Both expectations run for every row, since a failed EXPECT_EQ does not end the test. A row
// therefore states two things: what happens to the calls themselves, and whether the comparison
// around them may be folded as well.
TEST_P(RewriteTest, CallsTavrelsFunctionsOnlyForTheIdioms) {
  const Rewrite& rewrite = GetParam();
  // With false, a generate-id() comparison keeps its shape and only the key() call inside it
  // changes: `generate-id() = generate-id(key('r', @r)[1])` becomes `generate-id() =
  // generate-id(f:first-of-key('r', @r))`.
  EXPECT_EQ(engine::RewriteIdiomCalls(rewrite.expr, "f", false), rewrite.rewritten);
  // With true, the same comparison shrinks to `f:is-first-of-key('r', @r)`. A null third string
  // demands that the flag make no difference, so a row that leaves it out by mistake fails instead
  // of passing unnoticed. `1 = generate-id() = generate-id(key('r', @r)[1])` is such a row: XPath
  // groups `=` from the left, so the second generate-id() is compared with the result of `1 =
  // generate-id()`, and folding the last two operands would change the meaning.
  EXPECT_EQ(engine::RewriteIdiomCalls(rewrite.expr, "f", true),
            rewrite.with_tests ? rewrite.with_tests : rewrite.rewritten);
}

// Makes one test per row, named by its index from 0: the row `key('r', .)[2]` is the seventh and
// so ends in `/6`. A row inserted in the middle renumbers those after it, which matters to a
// filter that picks a test by number. Without this line the table would not be run at all.
INSTANTIATE_TEST_SUITE_P(Expressions, RewriteTest, testing::ValuesIn(kRewrites));

}  // namespace
