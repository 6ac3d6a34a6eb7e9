#include "platform/engine/fast_paths/fast_paths.h"

#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

namespace engine {
namespace {

#ifdef TAVREL_TEST_SEAMS
// The test build runs libxslt's own path alone when TAVREL_TEST_NO_FAST_PATHS
// is set, so that tests can compare the two.
bool Enabled() { return getenv("TAVREL_TEST_NO_FAST_PATHS") == nullptr; }
#else
bool Enabled() { return true; }
#endif

}  // namespace

bool FastPathsEnabled() { return Enabled(); }

const xmlChar* FastPathsNamespace() {
  static const std::string uri = [] {
    unsigned long long token = static_cast<unsigned long long>(getpid()) << 32 ^
                               std::chrono::steady_clock::now().time_since_epoch().count();
    try {
      std::random_device random;
      token = static_cast<unsigned long long>(random()) << 32 ^ random();
    } catch (const std::exception&) {
      // No source of randomness: the process and the moment still make it
      // one that no stylesheet was written with.
    }
    char text[64];
    snprintf(text, sizeof text, "urn:x-tavrel:fast-paths:%016llx", token);
    return std::string(text);
  }();
  return BAD_CAST uri.c_str();
}
const char kFirstOfKey[] = "first-of-key";
const char kIsFirstOfKey[] = "is-first-of-key";
const char kCountPrecedingSiblings[] = "count-preceding-siblings";
const char kSumPrecedingSiblings[] = "sum-preceding-siblings";
const char kRootPath[] = "root-path";

FastPaths::FastPaths(xsltTransformContextPtr transform, xmlDocPtr source)
    : transform_(transform), source_(source) {
  if (!Enabled() || transform->_private) return;
  transform->_private = this;
  RegisterFirstOfKey(transform);
  RegisterCountPrecedingSiblings(transform);
  RegisterEvaluate(transform);
  RegisterRootPath(transform);
  RegisterAxes(transform);
  RegisterFilters(transform);
  RerouteNumbering(transform->style);
  xsltSetCtxtSortFunc(transform, SortOnceEach);
}

FastPaths::~FastPaths() {
  if (transform_->_private == this) transform_->_private = nullptr;
}

bool FastPaths::Lasts(xmlDocPtr doc) {
  if (!doc) return false;
  if (doc == source_) return true;
  auto [entry, added] = lasting_.try_emplace(doc, false);
  if (added) {
    for (xsltDocumentPtr loaded = transform_->docList; loaded; loaded = loaded->next)
      if (loaded->doc == doc) entry->second = true;
  }
  return entry->second;
}

FastPaths* FastPaths::Of(xsltTransformContextPtr transform) {
  return transform ? static_cast<FastPaths*>(transform->_private) : nullptr;
}

xmlNodePtr PrecedingSibling(xmlNodePtr node) {
  if (node->prev && node->prev->type == XML_DTD_NODE) node = node->prev;
  return node->prev;
}

namespace {

xsltDocLoaderFunc NextLoader = nullptr;
// The main stylesheet as it was read, while one is compiled or run.
xmlDocPtr Original = nullptr;

// Imported and included modules are rewritten as they are read. The main
// stylesheet's own URL (document('')) is read again, as libxslt reads it;
// where that fails (a stylesheet read from a pipe), libxslt would copy the
// compiled, rewritten document, so the stylesheet as it was read is copied
// instead.
xmlDocPtr LoadRewritten(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type) {
  xmlDocPtr doc = NextLoader(uri, dict, options, context, type);
  if (doc && type == XSLT_LOAD_STYLESHEET) RewriteIdioms(doc, false);
  if (!doc && type == XSLT_LOAD_DOCUMENT && Original && Original->URL && xmlStrEqual(uri, Original->URL))
    doc = xmlCopyDoc(Original, 1);
  return doc;
}

}  // namespace

void RewriteForFastPaths(xmlDocPtr stylesheet, xmlDocPtr original) {
  Original = nullptr;
  if (!Enabled()) return;
  if (xsltDocDefaultLoader != LoadRewritten) {
    NextLoader = xsltDocDefaultLoader;
    xsltSetLoaderFunc(LoadRewritten);
  }
  Original = original;
  RewriteIdioms(stylesheet, true);
}

}  // namespace engine
