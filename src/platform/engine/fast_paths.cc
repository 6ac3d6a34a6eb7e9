/*
 * Ties the shortcuts to one transformation: the constructor registers them and leaves its own
 * address in the context's _private, where Of finds it again. RewriteForFastPaths works on the
 * stylesheet's tree instead.
 */
#include "platform/engine/fast_paths.h"

#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include <cstdlib>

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

const xmlChar kFastPathsNamespace[] = "urn:x-tavrel:fast-paths";
const char kFirstOfKey[] = "first-of-key";
const char kIsFirstOfKey[] = "is-first-of-key";
const char kCountPrecedingSiblings[] = "count-preceding-siblings";

FastPaths::FastPaths(xsltTransformContextPtr transform, xmlDocPtr source)
    : transform_(transform), source_(source) {
  // A slot already in use is left alone and nothing is registered; the destructor likewise clears
  // only its own address.
  if (!Enabled() || transform->_private) return;
  transform->_private = this;
  RegisterFirstOfKey(transform);
  RegisterCountPrecedingSiblings(transform);
  RerouteNumbering(transform->style);
  xsltSetCtxtSortFunc(transform, SortOnceEach);
}

FastPaths::~FastPaths() {
  if (transform_->_private == this) transform_->_private = nullptr;
}

FastPaths* FastPaths::Of(xsltTransformContextPtr transform) {
  return transform ? static_cast<FastPaths*>(transform->_private) : nullptr;
}

xmlNodePtr PrecedingSibling(xmlNodePtr node) {
  // XPath has no node for the document type, so it is stepped over: in a comment, a DOCTYPE and a
  // root, the root's preceding sibling is the comment.
  if (node->prev && node->prev->type == XML_DTD_NODE) node = node->prev;
  return node->prev;
}

void RewriteForFastPaths(xmlDocPtr stylesheet) {
  if (Enabled()) RewriteIdioms(stylesheet);
}

}  // namespace engine
