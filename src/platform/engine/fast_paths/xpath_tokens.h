// XPath 1.0's tokens, told apart as the language's lexical rules tell them
// (`*` and `div` as operators or names by the token before them, a name
// before `(` a function or node type, before `::` an axis), each with its
// place in the text, so that a recognizer matches whole tokens and a
// rewrite replaces exactly the text of the tokens it matched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct XPathToken {
  enum Kind {
    kLiteral,   // 'text' or "text", quotes included
    kNumber,    // 12, 1.5, .5
    kVariable,  // $name or $p:name, `$` included
    kNameTest,  // *, p:*, name, p:name
    kNodeType,  // comment, text, processing-instruction, node (before `(`)
    kFunction,  // a function's name, before `(`
    kAxis,      // an axis name, before `::`
    kOperator,  // and or mod div * / // | + - = != < <= > >=
    kPunct,     // ( ) [ ] . .. @ , ::
  };
  Kind kind;
  std::string_view text;
  size_t begin, end;  // the token's place in the expression

  bool Is(Kind k, std::string_view t) const { return kind == k && text == t; }
  bool IsPunct(std::string_view t) const { return Is(kPunct, t); }
  bool IsOperator(std::string_view t) const { return Is(kOperator, t); }
};

// The tokens of `expr`, which must outlive them; false (and `tokens` left
// partial) for a text that is not a sequence of XPath tokens: an unclosed
// literal, a character that starts no token. A text that tokenizes may
// still not parse; leave that to libxml2.
bool TokenizeXPath(std::string_view expr, std::vector<XPathToken>* tokens);

// The index of the token that closes the `(` or `[` at `open`, or npos
// when it is not closed.
size_t ClosingToken(const std::vector<XPathToken>& tokens, size_t open);

}  // namespace engine
