// xsl:sort: libxslt's default sort is a Shell sort. This one orders by the
// same keys, compared the way libxslt compares them (numbers with NaN first,
// strings byte by byte, ties kept in their original order), with a stable
// O(n log n) sort; each key is still computed once per node, a later key
// only when an earlier one ties. Keys whose meaning depends on the order in
// which libxslt's sort happens to visit the nodes, and lang, stay libxslt's.
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/fast_paths/fast_paths.h"

namespace engine {
namespace {

xsltStylePreCompPtr SortOf(xmlNodePtr sort) {
  return sort ? static_cast<xsltStylePreCompPtr>(sort->psvi) : nullptr;
}

// Whether a key's value may depend on the order in which its nodes are
// visited: libxslt computes a later key on the partly sorted list, so
// position() and last() there mean whatever place the node had reached,
// generate-id() numbers nodes in the order it first sees them, and an
// extension function (func:function, dyn:evaluate) may do either unseen.
bool SeesOrder(const xmlChar* select) {
  const std::string text = reinterpret_cast<const char*>(select);
  for (const char* word : {"position", "last", "generate-id"})
    if (text.find(word) != std::string::npos) return true;
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 2)) {
    if (colon + 1 >= text.size() || text[colon + 1] != ':') return true;
  }
  return false;
}

// Whether the attribute `name` of `sort`, if it has one, is `first` or `second`
// as it stands: no attribute value template, no other spelling.
bool IsOneOf(xmlNodePtr sort, const char* name, const char* first, const char* second) {
  const xmlAttrPtr attribute = xmlHasNsProp(sort, BAD_CAST name, nullptr);
  if (!attribute) return true;
  const xmlChar* value = attribute->children && !attribute->children->next ? attribute->children->content : nullptr;
  return value && (xmlStrEqual(value, BAD_CAST first) || xmlStrEqual(value, BAD_CAST second));
}

// xsl:sort with nothing but select, data-type ("text" or "number") and
// order ("ascending" or "descending"), in no namespace: no lang or
// case-order, no value made at run time, and nothing inside.
bool HasPlainAttributes(xmlNodePtr sort) {
  if (sort->children) return false;
  for (xmlAttrPtr attribute = sort->properties; attribute; attribute = attribute->next) {
    if (attribute->ns) return false;
    if (!xmlStrEqual(attribute->name, BAD_CAST "select") && !xmlStrEqual(attribute->name, BAD_CAST "data-type") &&
        !xmlStrEqual(attribute->name, BAD_CAST "order"))
      return false;
  }
  return IsOneOf(sort, "data-type", "text", "number") && IsOneOf(sort, "order", "ascending", "descending");
}

bool IsPlain(xmlNodePtr sort, bool first) {
  const xsltStylePreCompPtr comp = SortOf(sort);
  if (!comp || !comp->comp || !comp->select || !HasPlainAttributes(sort)) return false;
  if (comp->has_stype && !comp->stype) return false;
  if (comp->has_order && !comp->order) return false;
  if (comp->has_lang || comp->lang || comp->locale || comp->case_order) return false;
  return first || !SeesOrder(comp->select);
}

int CompareNumbers(double x, double y) {
  if (std::isnan(x)) return std::isnan(y) ? 0 : -1;
  if (std::isnan(y)) return 1;
  return x == y ? 0 : (x > y ? 1 : -1);
}

// xmlStrcmp's order: bytes compared as unsigned, as strcmp does.
int CompareTexts(const xmlChar* a, const xmlChar* b) {
  if (!a || !b) return xmlStrcmp(a, b);
  return strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

int Compare(double x, const xmlChar* a, double y, const xmlChar* b, const xsltStylePreCompPtr comp) {
  const int order = comp->number ? CompareNumbers(x, y) : CompareTexts(a, b);
  return comp->descending ? -order : order;
}

class SortKeys {
 public:
  SortKeys(xsltTransformContextPtr transform, xmlNodePtr* sorts, int count)
      : transform_(transform), sorts_(sorts, sorts + count), keys_(count, nullptr) {}
  ~SortKeys() {
    const int size = transform_->nodeList->nodeNr;
    for (xmlXPathObjectPtr* keys : keys_) {
      if (!keys) continue;
      for (int i = 0; i < size; ++i) xmlXPathFreeObject(keys[i]);
      xmlFree(keys);
    }
  }
  SortKeys(const SortKeys&) = delete;
  SortKeys& operator=(const SortKeys&) = delete;

  // The level's key of every node, computed on first use; null when
  // computing it failed.
  xmlXPathObjectPtr* Level(size_t level) {
    if (!keys_[level] && !failed_) {
      keys_[level] = xsltComputeSortResult(transform_, sorts_[level]);
      const int size = transform_->nodeList->nodeNr;
      if (!keys_[level]) failed_ = true;
      for (int i = 0; keys_[level] && i < size; ++i)
        if (!keys_[level][i]) failed_ = true;
    }
    return failed_ ? nullptr : keys_[level];
  }
  bool failed() const { return failed_; }

  // Whether node `a` goes before node `b` by the keys from `level` on.
  bool Before(size_t level, int a, int b) {
    for (; level < sorts_.size(); ++level) {
      xmlXPathObjectPtr* keys = Level(level);
      if (!keys) return false;
      const int order = Compare(keys[a]->floatval, keys[a]->stringval, keys[b]->floatval,
                                keys[b]->stringval, SortOf(sorts_[level]));
      if (order != 0) return order < 0;
    }
    return false;
  }

 private:
  xsltTransformContextPtr transform_;
  std::vector<xmlNodePtr> sorts_;
  std::vector<xmlXPathObjectPtr*> keys_;
  bool failed_ = false;
};

}  // namespace

void SortOnceEach(xsltTransformContextPtr transform, xmlNodePtr* sorts, int count) {
  if (!transform || !sorts || count <= 0 || count >= XSLT_MAX_SORT || !SortOf(sorts[0])) return;
  xmlNodeSetPtr list = transform->nodeList;
  if (!list || list->nodeNr <= 1) return;
  for (int level = 0; level < count; ++level) {
    if (!IsPlain(sorts[level], level == 0)) {
      xsltDefaultSortFunction(transform, sorts, count);
      return;
    }
  }
  SortKeys keys(transform, sorts, count);
  // Without a first key libxslt leaves the list as it is; a key that could
  // not be computed has stopped the transformation.
  xmlXPathObjectPtr* first = keys.Level(0);
  if (!first) return;
  // The first key beside each node's place, so that most comparisons read
  // one array.
  struct Entry {
    double number;
    const xmlChar* text;
    int index;
  };
  std::vector<Entry> entries(list->nodeNr);
  for (int i = 0; i < list->nodeNr; ++i) entries[i] = {first[i]->floatval, first[i]->stringval, i};
  const xsltStylePreCompPtr comp = SortOf(sorts[0]);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const int order = Compare(a.number, a.text, b.number, b.text, comp);
    return order != 0 ? order < 0 : keys.Before(1, a.index, b.index);
  });
  if (keys.failed()) return;
  std::vector<xmlNodePtr> nodes(list->nodeTab, list->nodeTab + list->nodeNr);
  for (size_t i = 0; i < entries.size(); ++i) list->nodeTab[i] = nodes[entries[i].index];
}

}  // namespace engine
