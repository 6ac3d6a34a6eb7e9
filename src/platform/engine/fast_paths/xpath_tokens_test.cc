#include "platform/engine/fast_paths/xpath_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::XPathToken;

// Each token as a letter for its kind and its text: L literal, N number,
// V variable, T name test, Y node type, F function, A axis, O operator,
// P punctuation.
std::string Describe(const char* expr) {
  std::vector<XPathToken> tokens;
  if (!engine::TokenizeXPath(expr, &tokens)) return "refused";
  std::string out;
  for (const XPathToken& token : tokens) {
    if (!out.empty()) out += ' ';
    out += "LNVTYFAOP"[token.kind];
    out += std::string(token.text);
  }
  return out;
}

struct Case {
  const char* expr;
  const char* tokens;
};

const Case kCases[] = {
    // `*` and the operator names by what stands before them.
    {"* * *", "T* O* T*"},
    {"div div div", "Tdiv Odiv Tdiv"},
    {"@*|node()", "P@ T* O| Ynode P( P)"},
    // libxml2 reads `mod` here by its letters; a name it is here, and refused.
    {"a mod-1", "refused"},
    {"a mod -1", "Ta Omod O- N1"},
    {"$x-1", "V$x-1"},
    {"$x - 1", "V$x O- N1"},
    {"and", "Tand"},
    {"(a)and(b)", "P( Ta P) Oand P( Tb P)"},
    {"a or", "Ta Oor"},
    {"a b", "refused"},
    // A name before `(` is a function or a node type; before `::`, an axis.
    {"text ()", "Ytext P( P)"},
    {"p:text()", "Fp:text P( P)"},
    {"count(preceding-sibling :: x)", "Fcount P( Apreceding-sibling P:: Tx P)"},
    {"child::p:*", "Achild P:: Tp:*"},
    {"p:*(1)", "Tp:* P( N1 P)"},
    {"p :x", "refused"},
    {"p: x", "refused"},
    // Numbers, dots, literals and comparisons.
    {"1.5 + .5 + 2.", "N1.5 O+ N.5 O+ N2."},
    {".././/a", "P.. O/ P. O// Ta"},
    {"a[@b != 'x]y'][. <= \"3\"]", "Ta P[ P@ Tb O!= L'x]y' P] P[ P. O<= L\"3\" P]"},
    {"a >= 1 > 2 < 3 = 4", "Ta O>= N1 O> N2 O< N3 O= N4"},
    {"'unclosed", "refused"},
    {"a ! b", "refused"},
    {"a # b", "refused"},
    {"$", "refused"},
    {"", ""},
    {"  é/ü ", "Té O/ Tü"},
};

TEST(XPathTokens, KindsAndTexts) {
  for (const Case& c : kCases) EXPECT_EQ(Describe(c.expr), c.tokens) << c.expr;
}

TEST(XPathTokens, PlacesAndClosingBrackets) {
  const std::string expr = "f( a[1] , (b) )[2]";
  std::vector<XPathToken> tokens;
  ASSERT_TRUE(engine::TokenizeXPath(expr, &tokens));
  for (const XPathToken& token : tokens) EXPECT_EQ(expr.substr(token.begin, token.end - token.begin), token.text);
  EXPECT_EQ(engine::ClosingToken(tokens, 1), 10u);  // f( ... )
  EXPECT_EQ(engine::ClosingToken(tokens, 3), 5u);   // [1]
  EXPECT_EQ(engine::ClosingToken(tokens, 7), 9u);   // (b)
  EXPECT_EQ(engine::ClosingToken(tokens, 11), 13u);
  tokens.pop_back();
  EXPECT_EQ(engine::ClosingToken(tokens, 11), std::string::npos);
}

}  // namespace
