/*
 * Splits an XPath expression into tokens in one pass from left to right, each a view into the text
 * with its offsets. What a `*` or a name means depends on the token before it, so TokenizeXPath
 * hands its own output so far to OperatorFollows. A name standing where an operand is due is then
 * classified by what follows it, past any spaces. ClosingToken works on the finished list, so a
 * bracket inside a literal never counts.
 */
#include "platform/engine/fast_paths/xpath_tokens.h"

namespace engine {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Any byte of a character beyond ASCII counts as a name's: libxml2 checks
// the characters themselves, and a text it refuses never runs.
bool IsNameStart(char c) {
  // Where char is signed, a byte from 0x80 up is negative and would fail the last test.
  const unsigned char u = c;
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '.' || c == '-'; }

size_t NameEnd(std::string_view s, size_t i) {
  while (i < s.size() && IsNameChar(s[i])) ++i;
  return i;
}

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

bool IsNodeType(std::string_view name) {
  return name == "comment" || name == "text" || name == "processing-instruction" || name == "node";
}

// Whether a `*` or a name after `previous` is an operator.
bool OperatorFollows(const std::vector<XPathToken>& tokens) {
  if (tokens.empty()) return false;
  const XPathToken& previous = tokens.back();
  if (previous.kind == XPathToken::kOperator) return false;
  // After these an operand must still come; after a name, a literal, `.`, `)` or `]` one has just
  // ended, so an operator is due.
  return !(previous.IsPunct("@") || previous.IsPunct("::") || previous.IsPunct("(") ||
           previous.IsPunct("[") || previous.IsPunct(","));
}

}  // namespace

bool TokenizeXPath(std::string_view s, std::vector<XPathToken>* tokens) {
  // Tokens left from an earlier call would make a leading `*` look like an operator.
  tokens->clear();
  size_t i = SkipSpace(s, 0);
  while (i < s.size()) {
    const size_t begin = i;
    XPathToken::Kind kind = XPathToken::kPunct;
    const char c = s[i];
    if (c == '\'' || c == '"') {
      // XPath 1.0 literals have no escapes: the next quote of the same kind closes, and the other
      // kind may stand inside.
      const size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      kind = XPathToken::kLiteral;
      i = close + 1;
    } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      kind = XPathToken::kNumber;
      while (i < s.size() && IsDigit(s[i])) ++i;
      // Takes the fraction of `1.5`, the bare dot of `2.`, and all of `.5`, where the loop above
      // read nothing.
      if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && IsDigit(s[i]);) ++i;
    } else if (c == '.') {
      i += i + 1 < s.size() && s[i + 1] == '.' ? 2 : 1;
    } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '@' || c == ',') {
      ++i;
    } else if (c == ':') {
      // The name and variable branches consume a prefix's colon themselves, so one met here must
      // begin `::`; `p :x` is refused.
      if (i + 1 >= s.size() || s[i + 1] != ':') return false;
      i += 2;
    } else if (c == '$') {
      if (i + 1 >= s.size() || !IsNameStart(s[i + 1])) return false;
      i = NameEnd(s, i + 1);
      if (i + 1 < s.size() && s[i] == ':' && IsNameStart(s[i + 1])) i = NameEnd(s, i + 1);
      kind = XPathToken::kVariable;
    } else if (c == '*' && OperatorFollows(*tokens)) {
      kind = XPathToken::kOperator;
      ++i;
    } else if (c == '*') {
      kind = XPathToken::kNameTest;
      ++i;
    } else if (c == '/' || c == '|' || c == '+' || c == '-' || c == '=' || c == '!' || c == '<' ||
               c == '>') {
      kind = XPathToken::kOperator;
      if (c == '!' && (i + 1 >= s.size() || s[i + 1] != '=')) return false;
      // `/` doubles only with itself, and `!`, `<` and `>` only with `=`.
      const bool doubled = i + 1 < s.size() && ((c == '/' && s[i + 1] == '/') ||
                                                 (c != '/' && c != '|' && c != '+' && c != '-' &&
                                                  c != '=' && s[i + 1] == '='));
      i += doubled ? 2 : 1;
    } else if (IsNameStart(c)) {
      i = NameEnd(s, i);
      const std::string_view local(s.data() + begin, i - begin);
      // NameEnd takes `-` as part of a name, so `a mod-1` yields `mod-1` here and is refused,
      // while `a mod -1` passes.
      if (OperatorFollows(*tokens)) {
        if (local != "and" && local != "or" && local != "mod" && local != "div") return false;
        kind = XPathToken::kOperator;
      } else {
        // A prefix: p:name or p:*, never across spaces.
        if (i + 1 < s.size() && s[i] == ':' && s[i + 1] != ':') {
          if (s[i + 1] == '*') {
            i += 2;
          } else if (IsNameStart(s[i + 1])) {
            i = NameEnd(s, i + 1);
          } else {
            return false;
          }
        }
        // Only looks ahead: `i` stays at the name's end, so the spaces stay out of the token.
        const size_t after = SkipSpace(s, i);
        const std::string_view name(s.data() + begin, i - begin);
        if (after < s.size() && s[after] == '(' && name.back() != '*')
          kind = IsNodeType(name) ? XPathToken::kNodeType : XPathToken::kFunction;
        else if (after + 1 < s.size() && s[after] == ':' && s[after + 1] == ':' && name == local)
          kind = XPathToken::kAxis;
        else
          kind = XPathToken::kNameTest;
      }
    } else {
      return false;
    }
    // Each branch has moved `i` past at least one byte, so the loop ends.
    tokens->push_back({kind, std::string_view(s.data() + begin, i - begin), begin, i});
    i = SkipSpace(s, i);
  }
  return true;
}

// `open` must be a bracket itself, as it brings the depth to 1. In `(a[1])` from 0 the depth goes
// 1, 2, 1, 0, giving index 5.
size_t ClosingToken(const std::vector<XPathToken>& tokens, size_t open) {
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (tokens[i].IsPunct("(") || tokens[i].IsPunct("[")) ++depth;
    if (tokens[i].IsPunct(")") || tokens[i].IsPunct("]")) {
      if (--depth == 0) return i;
    }
  }
  return std::string::npos;
}

}  // namespace engine
