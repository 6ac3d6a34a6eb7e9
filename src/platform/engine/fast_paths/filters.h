// The filters of filters.cc and their indexes (filter_index.cc): the forms
// as the recognizer reads them, and what the run keeps of them.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/libxml.h"

namespace engine {

extern const char kFilter[];

// KEY: `@name`, an unprefixed child name, or `.`.
struct FilterKey {
  enum Kind { kAttribute, kChild, kSelf } kind;
  std::string name;
  bool operator==(const FilterKey& other) const { return kind == other.kind && name == other.name; }
};

// VALUE: a string literal (its text), a number literal, or a variable (its
// name).
struct FilterValue {
  enum Kind { kString, kNumber, kVariable, kCurrent } kind;
  std::string text;
  double number = 0;  // kNumber's, as libxml2's compiler reads it
  FilterKey current;  // kCurrent's: `current()/@name` or `current()/name`
  static double Parse(const std::string& number_text);
};

// KEY op VALUE, or starts-with(KEY, VALUE), contains(KEY, VALUE).
struct FilterTest {
  enum Op { kEq, kNe, kLt, kLe, kGt, kGe, kStartsWith, kContains } op;
  FilterKey key;
  FilterValue value;
};

// `name[tests]`, `*[tests]` or `$name[tests]`, one test or two joined by
// `and`.
// Or a path from the root, `/a/b` or `//a` (unprefixed names or `*`, no
// predicates), filtered by one test KEY = VALUE, VALUE a variable or a
// path from current().
struct FilterForm {
  bool variable_base = false;
  bool root_path = false;
  std::string base;  // the name, `*`, the variable's name, or the root path
  std::vector<FilterTest> tests;
};

// Whether `text` is one whole filter, and which.
bool ParseFilter(std::string_view text, FilterForm* form);
// `expr` with each filter that stands as a whole expression or at the
// start of a relative location path as `prefix:filter('text')`.
std::string RewriteFilters(const std::string& expr, const std::string& prefix);

// A node's string value as libxml2 compares it: its text, and the hash
// (xmlXPathNodeValHash) that libxml2 compares first.
struct NodeText {
  const xmlChar* text = nullptr;
  unsigned hash = 0;
  XmlText owned;
  void Of(xmlNodePtr node);
  double Number() const;
};
// The hash libxml2 gives a string (xmlXPathStringHash).
unsigned StringHash(const xmlChar* s);
// A text and its hash as one key.
std::string HashedText(unsigned hash, const xmlChar* text);

// The nodes of KEY for `node`, in document order; false where libxml2's
// walk would be another (a fragment's or an entity's children).
bool KeyNodes(const FilterKey& key, xmlNodePtr node, std::vector<xmlNodePtr>* out);
// The element children of `node` that libxml2's child step `name` (or `*`)
// selects; false as for KeyNodes.
bool ChildElements(xmlNodePtr node, const char* name, std::vector<xmlNodePtr>* out);

// What a test compares with, worked out once per call.
struct Operand {
  enum Type { kString, kNumber, kBoolean, kNodes } type = kString;
  bool resolved = false;
  const xmlChar* string = nullptr;  // kString's; null for a string object without one
  std::string string_storage;
  double number = 0;     // kNumber's, and kString's as a number
  bool boolean = false;  // kBoolean's
  XPathObjectPtr object;  // a variable's value
  // kNodes: their texts as HashedText (for `!=`, two at most), whether there
  // are any, their numbers' extremes.
  std::unordered_set<std::string> keys;
  bool empty = true;
  bool has_numbers = false;
  double min = 0, max = 0;
  std::string needle;  // the string value, for starts-with and contains
};

// A filter's text as this run knows it: parsed, and compiled as it was
// where the shortcut hands it back.
struct CompiledFilter {
  bool parsed = false;
  FilterForm form;
  XPathCompiledPtr fallback;
};
CompiledFilter* FindFilter(FastPaths* fast, const std::string& text);

// The children of one parent by one name, indexed by one KEY.
struct ChildIndex;
// The index of `parent`'s children of the form's base by its first test's
// key: kept where the parent's document lasts as long as the
// transformation, made from the second filter of the same children by the
// same key; null before, or where none is kept.
ChildIndex* IndexFor(FastPaths* fast, xmlNodePtr parent, const FilterForm& form);
// The index of a root path's nodes in `doc` by `key`, made at the first
// call for a document that lasts as long as the transformation; null for
// one that does not, or where libxml2 fails to evaluate the path.
ChildIndex* RootIndexFor(FastPaths* fast, xmlXPathContextPtr context, xmlDocPtr doc, const FilterForm& form);
const std::vector<xmlNodePtr>& IndexedNodes(const ChildIndex& index);
// The nodes that may pass the form's tests, as the index tells them from
// the first test (with the second where both bound the same key's
// number, once its operand is resolved), in the children's order; false
// where the index does not answer the test, so that every child is tried.
// `first_passes` tells whether some child is sure to pass the first test;
// with `probe`, a relational first test only tells that. `sure`, where
// given, is filled, for an equality, with whether each node is sure to
// pass the first test (empty otherwise).
bool IndexCandidates(const ChildIndex& index, const FilterForm& form, const Operand operands[2],
                     std::vector<xmlNodePtr>* out, bool* first_passes, bool probe = false,
                     std::vector<char>* sure = nullptr);

}  // namespace engine
