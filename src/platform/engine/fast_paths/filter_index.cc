// The same children filtered again and again by the same key, as in
// `row[id = $n]` for many n from one table: from the second filter on, the
// children are indexed by the key's text and number once, and each filter
// tries only the children the index names. A child with exactly one key
// node is indexed by that node's value; a child with several is tried every
// time; a child with none passes none of the tests the index answers.
// Indexes are kept only for parents in the source document or in one that
// document() read: those live until the transformation ends, while the
// nodes of a result tree fragment are freed and their addresses used again.
// Variables are not indexed: libxslt hands out a copy of a variable's value
// at each reference, so no identity of it lasts from one filter to the next.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxslt/xsltInternals.h>

#include "platform/engine/fast_paths/fast_paths.h"
#include "platform/engine/fast_paths/filters.h"

namespace engine {

struct ChildIndex {
  std::vector<xmlNodePtr> nodes;
  std::vector<uint32_t> several;  // children with two key nodes or more
  std::unordered_map<std::string, std::vector<uint32_t>> by_text;  // by HashedText
  std::unordered_map<double, std::vector<uint32_t>> by_number;     // no NaN; -0 as 0
  std::vector<std::pair<double, uint32_t>> sorted;                 // no NaN
};

struct FastPaths::Filters {
  std::unordered_map<std::string, CompiledFilter> compiled;
  struct Entry {
    int filters = 0;
    std::unique_ptr<ChildIndex> index;
  };
  std::map<std::tuple<xmlNodePtr, std::string, int, std::string>, Entry> indexes;
};

FastPaths::Filters& FastPaths::filters() {
  if (!filters_) filters_ = {new Filters, [](Filters* filters) { delete filters; }};
  return *filters_;
}

CompiledFilter* FindFilter(FastPaths* fast, const std::string& text) {
  auto [entry, added] = fast->filters().compiled.try_emplace(text);
  if (added) entry->second.parsed = ParseFilter(text, &entry->second.form);
  return &entry->second;
}

namespace {

double Normalized(double number) { return number == 0 ? 0.0 : number; }

std::unique_ptr<ChildIndex> Build(std::vector<xmlNodePtr> nodes, const FilterKey& key) {
  auto index = std::make_unique<ChildIndex>();
  index->nodes = std::move(nodes);
  std::vector<xmlNodePtr> keys;
  NodeText text;
  for (uint32_t i = 0; i < index->nodes.size(); ++i) {
    if (!KeyNodes(key, index->nodes[i], &keys)) return nullptr;
    if (keys.empty()) continue;
    if (keys.size() > 1) {
      index->several.push_back(i);
      continue;
    }
    text.Of(keys[0]);
    index->by_text[HashedText(text.hash, text.text)].push_back(i);
    const double number = text.Number();
    if (std::isnan(number)) continue;
    index->by_number[Normalized(number)].push_back(i);
    index->sorted.emplace_back(number, i);
  }
  std::sort(index->sorted.begin(), index->sorted.end());
  return index;
}

bool Relational(FilterTest::Op op) {
  return op == FilterTest::kLt || op == FilterTest::kLe || op == FilterTest::kGt || op == FilterTest::kGe;
}

// The number a relational test compares the key with, or false.
bool Bound(const FilterTest& test, const Operand& operand, double* number) {
  if (!operand.resolved || !Relational(test.op)) return false;
  if (operand.type != Operand::kString && operand.type != Operand::kNumber) return false;
  if (operand.type == Operand::kString && !operand.string) return false;
  *number = operand.number;
  return true;
}

}  // namespace

ChildIndex* IndexFor(FastPaths* fast, xmlNodePtr parent, const FilterForm& form) {
  if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE) return nullptr;
  if (!fast->Lasts(parent->doc)) return nullptr;
  const FilterKey& key = form.tests[0].key;
  auto& entry = fast->filters().indexes[{parent, form.base, key.kind, key.name}];
  if (entry.index || entry.filters < 0) return entry.index.get();
  if (++entry.filters < 2) return nullptr;
  std::vector<xmlNodePtr> nodes;
  if (ChildElements(parent, form.base.c_str(), &nodes)) entry.index = Build(std::move(nodes), key);
  if (!entry.index) entry.filters = -1;  // children that libxml2 walks its own way: never
  return entry.index.get();
}

ChildIndex* RootIndexFor(FastPaths* fast, xmlXPathContextPtr context, xmlDocPtr doc, const FilterForm& form) {
  if (!fast->Lasts(doc)) return nullptr;
  const FilterKey& key = form.tests[0].key;
  auto& entry = fast->filters().indexes[{reinterpret_cast<xmlNodePtr>(doc), form.base, key.kind, key.name}];
  if (entry.index || entry.filters < 0) return entry.index.get();
  entry.filters = -1;  // made once, or never
  XPathObjectPtr nodes(
      EvaluateKeepingContext(context, &fast->filters().compiled[form.base].fallback, form.base.c_str()));
  if (!nodes || nodes->type != XPATH_NODESET) return nullptr;
  std::vector<xmlNodePtr> list;
  if (nodes->nodesetval) list.assign(nodes->nodesetval->nodeTab, nodes->nodesetval->nodeTab + nodes->nodesetval->nodeNr);
  // A path from the root selects elements only; their children are the
  // keys.
  for (xmlNodePtr n : list)
    if (n->type != XML_ELEMENT_NODE) return nullptr;
  entry.index = Build(std::move(list), key);
  return entry.index.get();
}

const std::vector<xmlNodePtr>& IndexedNodes(const ChildIndex& index) { return index.nodes; }

bool IndexCandidates(const ChildIndex& index, const FilterForm& form, const Operand operands[2],
                     std::vector<xmlNodePtr>* out, bool* first_passes, bool probe,
                     std::vector<char>* sure) {
  // Whether each child named by an equality's list is sure to pass it: all
  // but those of several key nodes.
  bool exact = false;
  const FilterTest& test = form.tests[0];
  const Operand& operand = operands[0];
  std::vector<uint32_t> found(index.several);
  *first_passes = false;
  const auto take = [&](const std::vector<uint32_t>* list) {
    if (!list) return;
    found.insert(found.end(), list->begin(), list->end());
    *first_passes = *first_passes || !list->empty();
  };
  const auto text = [&](const std::string& hashed) {
    const auto it = index.by_text.find(hashed);
    take(it == index.by_text.end() ? nullptr : &it->second);
  };
  double low = -INFINITY, high = INFINITY, number = 0;
  if (test.op == FilterTest::kEq && operand.type == Operand::kString) {
    if (!operand.string) return false;
    text(HashedText(StringHash(operand.string), operand.string));
    exact = true;
  } else if (test.op == FilterTest::kEq && operand.type == Operand::kNodes) {
    for (const std::string& hashed : operand.keys) text(hashed);
    exact = true;
  } else if (test.op == FilterTest::kEq && operand.type == Operand::kNumber) {
    exact = true;
    if (!std::isnan(operand.number)) {
      const auto it = index.by_number.find(Normalized(operand.number));
      take(it == index.by_number.end() ? nullptr : &it->second);
    }
  } else if (Bound(test, operand, &number)) {
    // Every key value the tests can pass lies in [low, high]; the tests
    // themselves decide at the ends.
    const auto narrow = [&](FilterTest::Op op, double bound) {
      if (op == FilterTest::kLt || op == FilterTest::kLe) high = std::min(high, bound);
      else low = std::max(low, bound);
    };
    if (std::isnan(number)) {
      low = INFINITY, high = -INFINITY;  // nothing compares with NaN
    } else {
      narrow(test.op, number);
      // Whether a child of one key value passes the first test alone.
      const auto& sorted = index.sorted;
      if (!sorted.empty()) {
        const FilterTest::Op op = test.op;
        *first_passes = op == FilterTest::kLt   ? sorted.front().first < number
                        : op == FilterTest::kLe ? sorted.front().first <= number
                        : op == FilterTest::kGt ? sorted.back().first > number
                                                : sorted.back().first >= number;
      }
    }
    if (probe) return true;
    double second = 0;
    if (form.tests.size() == 2 && form.tests[1].key == test.key && Bound(form.tests[1], operands[1], &second)) {
      if (std::isnan(second)) low = INFINITY, high = -INFINITY;
      else narrow(form.tests[1].op, second);
    }
    if (low <= high) {
      auto from = std::lower_bound(index.sorted.begin(), index.sorted.end(), std::make_pair(low, uint32_t{0}));
      for (; from != index.sorted.end() && from->first <= high; ++from) found.push_back(from->second);
    }
  } else {
    return false;
  }
  // One list of the index is in the children's order already.
  if (!std::is_sorted(found.begin(), found.end())) std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  out->clear();
  out->reserve(found.size());
  for (const uint32_t i : found) out->push_back(index.nodes[i]);
  if (sure) {
    sure->clear();
    if (exact) {
      for (const uint32_t i : found)
        sure->push_back(!std::binary_search(index.several.begin(), index.several.end(), i));
    }
  }
  return true;
}

}  // namespace engine
