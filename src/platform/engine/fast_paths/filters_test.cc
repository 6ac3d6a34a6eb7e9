/*
 * Checks how filters inside XPath expressions are found, rewritten and read. The table pairs an
 * expression with the text RewriteFilters must return for it: either the filter wrapped as a
 * quoted argument of a `filter` call, or the very same expression where the filter is not of a
 * supported form. A parameterised suite turns each row into its own test. A separate test calls
 * ParseFilter directly and inspects the FilterForm it fills, which the text comparison cannot
 * show.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/fast_paths/filters.h"

namespace {

struct Rewrite {
  // Goes in as the whole expression, so a row may hold more than one filter, or a filter deep
  // inside other calls.
  const char* expr;
  // Equals `expr` where nothing may be rewritten. Otherwise the filter's text stands in whichever
  // quotes it does not use itself: `row[@a = 'x']` goes into double quotes, `row[@a = $v]` into
  // single ones. XPath 1.0 literals have no escapes, so a filter using both kinds has to stay as
  // it is.
  const char* rewritten;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rewrite.
// Without it a failing row would be shown as the raw bytes of two pointers.
void PrintTo(const Rewrite& rewrite, std::ostream* out) { *out << rewrite.expr; }

// Which expressions hold a filter the shortcut answers, and which merely
// look like one.
const Rewrite kRewrites[] = {
    {"row[@a = 'x']", "f:filter(\"row[@a = 'x']\")"},
    {"row[@a='x']", "f:filter(\"row[@a='x']\")"},
    {"row[@a = \"x\"]", "f:filter('row[@a = \"x\"]')"},
    {"row[@a = $v]/name", "f:filter('row[@a = $v]')/name"},
    {"row[child = 'x']//b", "f:filter(\"row[child = 'x']\")//b"},
    {"*[@n > 3]", "f:filter('*[@n > 3]')"},
    {"row[id > 4 and id < 8]", "f:filter('row[id > 4 and id < 8]')"},
    {"row[4 < id]", "f:filter('row[4 < id]')"},
    {"row[starts-with(@d, $m)]", "f:filter('row[starts-with(@d, $m)]')"},
    {"row[contains(., 'x')]", "f:filter(\"row[contains(., 'x')]\")"},
    {"$orders[@region = $code]", "f:filter('$orders[@region = $code]')"},
    {"$v[. != 1.5]", "f:filter('$v[. != 1.5]')"},
    {"count(row[@a >= .5]) + count(x[y <= $z])", "count(f:filter('row[@a >= .5]')) + count(f:filter('x[y <= $z]'))"},
    {"a | row[@a = 'x'] | $v[@b = 1]", "a | f:filter(\"row[@a = 'x']\") | f:filter('$v[@b = 1]')"},
    {"x[row[@a = 1]]", "x[f:filter('row[@a = 1]')]"},
    {"f(row[@a = 1], 2)", "f(f:filter('row[@a = 1]'), 2)"},
    {"2 * row[@a = 1]", "2 * f:filter('row[@a = 1]')"},
    {"row [ @a = 'x' and name = $n ]", "f:filter(\"row [ @a = 'x' and name = $n ]\")"},
    {"'row[@a = 1]'", "'row[@a = 1]'"},
    {"row[@a = 'x' and @b = \"y\"]", "row[@a = 'x' and @b = \"y\"]"},  // no quote left for the literal
    {"a/row[@a = 1]", "a/row[@a = 1]"},
    {"/row[@a = 1]", "/row[@a = 1]"},
    {"//row[@a = 1]", "//row[@a = 1]"},
    {"child::row[@a = 1]", "child::row[@a = 1]"},
    {"@row[@a = 1]", "@row[@a = 1]"},
    {"p:row[@a = 1]", "p:row[@a = 1]"},
    {"p:*[@a = 1]", "p:*[@a = 1]"},
    {"$p:v[@a = 1]", "$p:v[@a = 1]"},
    {"row[@a = 1][2]", "row[@a = 1][2]"},
    {"row[1][@a = 1]", "row[1][@a = 1]"},
    {"row[@a]", "row[@a]"},
    {"row[1]", "row[1]"},
    {"row[@a = @b]", "row[@a = @b]"},
    {"row[1 = 2]", "row[1 = 2]"},
    {"row[@p:a = 1]", "row[@p:a = 1]"},
    {"row[@* = 1]", "row[@* = 1]"},
    {"row[p:c = 1]", "row[p:c = 1]"},
    {"row[* = 1]", "row[* = 1]"},
    {"row[.. = 1]", "row[.. = 1]"},
    {"row[a/b = 1]", "row[a/b = 1]"},
    {"row[@a = $p:v]", "row[@a = $p:v]"},
    {"row[@a = -1]", "row[@a = -1]"},
    {"row[@a = 1 + 1]", "row[@a = 1 + 1]"},
    {"row[@a = 'x' or @b = 'y']", "row[@a = 'x' or @b = 'y']"},
    {"row[@a = 1 and @b = 2 and @c = 3]", "row[@a = 1 and @b = 2 and @c = 3]"},
    {"row[@a = 1 = true()]", "row[@a = 1 = true()]"},
    {"row[not(@a = 1)]", "row[not(@a = 1)]"},
    {"row[@a = current()/@b]", "row[@a = current()/@b]"},
    {"row[@a = string($v)]", "row[@a = string($v)]"},
    {"row[text() = 'x']", "row[text() = 'x']"},
    {"row[id(1) = 'x']", "row[id(1) = 'x']"},
    {"row[starts-with($m, @d)]", "row[starts-with($m, @d)]"},
    {"row[starts-with(@d, $m, 1)]", "row[starts-with(@d, $m, 1)]"},
    {"row[ends-with(@d, 'x')]", "row[ends-with(@d, 'x')]"},
    {"row[p:contains(@d, 'x')]", "row[p:contains(@d, 'x')]"},
    {"row[contains(@d, 'x') and @a = 1]", "f:filter(\"row[contains(@d, 'x') and @a = 1]\")"},
    {"row[@a == 1]", "row[@a == 1]"},
    {"f()[@a = 1]", "f()[@a = 1]"},
    {"(row)[@a = 1]", "(row)[@a = 1]"},
    {"text()[. = 1]", "text()[. = 1]"},
    {"row[@a = 1", "row[@a = 1"},
    {"//glossary/item[@name = current()/@ref]", "f:filter('//glossary/item[@name = current()/@ref]')"},
    {"/a/b[name = current()/name]/c", "/a/b[name = current()/name]/c"},
    {"count(/a//b[. = $v]) + 1", "count(f:filter('/a//b[. = $v]')) + 1"},
    {"/*/b[current()/@r = @k]", "f:filter('/*/b[current()/@r = @k]')"},
    {"/a/b[@k = 'x']", "/a/b[@k = 'x']"},
    {"/a/b[@k = current()]", "/a/b[@k = current()]"},
    {"/a/b[@k != current()/@r]", "/a/b[@k != current()/@r]"},
    {"/a/b[@k = current()/@r][1]", "/a/b[@k = current()/@r][1]"},
    {"/a[1]/b[@k = current()/@r]", "/a[1]/b[@k = current()/@r]"},
    {"/p:a/b[@k = current()/@r]", "/p:a/b[@k = current()/@r]"},
    {"x//b[@k = current()/@r]", "x//b[@k = current()/@r]"},
    {"/a/b[@k = current()/@r and @j = 1]", "/a/b[@k = current()/@r and @j = 1]"},
};

class FilterRewrite : public testing::TestWithParam<Rewrite> {};

TEST_P(FilterRewrite, CallsTheFilterOnlyForItsForms) {
  // The "f" is the prefix of the expected calls. The whole result is compared, so the text around
  // a filter must survive: `2 * row[@a = 1]` keeps its `2 * `.
  EXPECT_EQ(engine::RewriteFilters(GetParam().expr, "f"), GetParam().rewritten);
}

// Tests are numbered by the row's place in the table, so inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Expressions, FilterRewrite, testing::ValuesIn(kRewrites));

// What the filter reads back from its text.
TEST(FilterForm, ReadsTheBaseTheKeysTheOperatorsAndTheValues) {
  engine::FilterForm form;
  // An assertion, since the checks below read what this call fills in.
  ASSERT_TRUE(engine::ParseFilter("$rows[4 < id and starts-with(@d, 'x')]", &form));
  // The `$` is recorded here and left out of the base, so `$rows` reads as "rows".
  EXPECT_TRUE(form.variable_base);
  EXPECT_EQ(form.base, "rows");
  // Must stop the test on a mismatch, because the lines below index both entries.
  ASSERT_EQ(form.tests.size(), 2u);
  // The key is put first: `4 < id` is read as `id > 4`.
  EXPECT_EQ(form.tests[0].op, engine::FilterTest::kGt);  // turned round
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(form.tests[0].key, (engine::FilterKey{engine::FilterKey::kChild, "id"}));
  EXPECT_EQ(form.tests[0].value.kind, engine::FilterValue::kNumber);
  EXPECT_EQ(form.tests[0].value.number, 4);
  EXPECT_EQ(form.tests[1].op, engine::FilterTest::kStartsWith);
  EXPECT_EQ(form.tests[1].key, (engine::FilterKey{engine::FilterKey::kAttribute, "d"}));
  // The value is the literal's content, without its quotes.
  EXPECT_EQ(form.tests[1].value.text, "x");
  // ParseFilter takes only a text that is one filter from end to end; a further step or an
  // enclosing call makes it fail, though RewriteFilters does find the filter inside such
  // expressions.
  EXPECT_FALSE(engine::ParseFilter("row[@a = 1]/b", &form));
  EXPECT_FALSE(engine::ParseFilter("count(row[@a = 1])", &form));
}

}  // namespace
