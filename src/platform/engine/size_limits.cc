#include "platform/engine/size_limits.h"

#include <libxml/hash.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "platform/engine/allocator.h"

namespace engine {
namespace {

// Each function and each instruction is called through a wrapper of its
// own, found in a table when libxslt looks the function up or when the
// run starts, not on every call. libxml2, libxslt, libexslt and the fast
// paths together have far fewer functions, and far fewer instructions,
// than this: a function past the last slot would go unwatched.
constexpr size_t kSlots = 256;

template <class Fn>
struct Wrapped {
  std::array<Fn, kSlots> originals{};
  size_t used = 0;

  // `original` behind its wrapper out of `wrappers`; itself when every slot
  // is taken. A wrapper stays as it is.
  Fn Wrap(Fn original, const std::array<Fn, kSlots>& wrappers) {
    for (size_t i = 0; i < used; ++i)
      if (originals[i] == original || wrappers[i] == original) return wrappers[i];
    if (used == kSlots) return original;
    originals[used] = original;
    return wrappers[used++];
  }
};

Wrapped<xmlXPathFunction> Functions;
Wrapped<xsltTransformFunction> Instructions;

// Every function makes its string with text, an empty one too, but where
// it gave up for size: a join past INT_MAX bytes, a URI escaped past
// libxml2's 1 MiB.
template <size_t I>
void CheckedFunction(xmlXPathParserContextPtr parser, int arguments) {
  Functions.originals[I](parser, arguments);
  const xmlXPathObjectPtr result = parser->value;
  if (parser->error == XPATH_EXPRESSION_OK && result && result->type == XPATH_STRING && !result->stringval)
    NoteMemoryShortage();
}

// libxslt adds text to the last text node of the node it writes into; a
// join past INT_MAX bytes leaves that node without any text.
template <size_t I>
void CheckedInstruction(xsltTransformContextPtr transform, xmlNodePtr node, xmlNodePtr inst,
                        xsltElemPreCompPtr comp) {
  const xmlNodePtr target = transform->insert;
  Instructions.originals[I](transform, node, inst, comp);
  const xmlNodePtr last = target ? target->last : nullptr;
  if (last && (last->type == XML_TEXT_NODE || last->type == XML_CDATA_SECTION_NODE) && !last->content)
    NoteMemoryShortage();
}

template <size_t... I>
constexpr std::array<xmlXPathFunction, kSlots> FunctionWrappers(std::index_sequence<I...>) {
  return {CheckedFunction<I>...};
}
template <size_t... I>
constexpr std::array<xsltTransformFunction, kSlots> InstructionWrappers(std::index_sequence<I...>) {
  return {CheckedInstruction<I>...};
}
constexpr auto kFunctionWrappers = FunctionWrappers(std::make_index_sequence<kSlots>());
constexpr auto kInstructionWrappers = InstructionWrappers(std::make_index_sequence<kSlots>());

// libexslt's str:padding makes at most this many characters, whatever
// length it is asked for; a longer one stops the run with a message of
// its own, as it is no shortage.
constexpr double kMostPadding = 100000;
constexpr char kStringsNamespace[] = "http://exslt.org/strings";
xmlXPathFunction Padding = nullptr;

void CheckedPadding(xmlXPathParserContextPtr parser, int arguments) {
  if (arguments >= 1 && arguments <= 2 && parser->valueNr - parser->valueFrame >= arguments) {
    // libexslt takes the whole characters of a length.
    const double length = std::floor(xmlXPathCastToNumber(parser->valueTab[parser->valueNr - arguments]));
    xsltTransformContextPtr transform = xsltXPathGetTransformContext(parser);
    if (length > kMostPadding && transform) {
      xsltTransformError(transform, nullptr, transform->inst,
                         "str:padding() makes at most %.0f characters, not %.0f\n", kMostPadding, length);
      transform->state = XSLT_STATE_STOPPED;
    }
  }
  Padding(parser, arguments);
}

// XPath's own functions that give a number or a boolean, never a string:
// the most often called (position() in every predicate) need no wrapper.
bool GivesNoString(const xmlChar* name) {
  static const char* const kNoString[] = {"position", "last",    "count",       "true",     "false",
                                          "not",      "boolean", "number",      "sum",      "floor",
                                          "ceiling",  "round",   "starts-with", "contains", "string-length"};
  for (const char* function : kNoString)
    if (xmlStrEqual(name, BAD_CAST function)) return true;
  return false;
}

// libxslt's own lookup, which finds the extension functions; libxml2 asks
// the context's hook before its table, for every function an expression
// calls the first time.
xmlXPathFuncLookupFunc LibxsltLookup = nullptr;
void* LibxsltLookupData = nullptr;

xmlXPathFunction LookUp(void* data, const xmlChar* name, const xmlChar* uri) {
  auto* context = static_cast<xmlXPathContextPtr>(data);
  xmlXPathFunction found = LibxsltLookup ? LibxsltLookup(LibxsltLookupData, name, uri) : nullptr;
  if (!found && context->funcHash)
    found = reinterpret_cast<xmlXPathFunction>(xmlHashLookup2(context->funcHash, name, uri));
  if (!found) return nullptr;
  if (xmlStrEqual(uri, BAD_CAST kStringsNamespace) && xmlStrEqual(name, BAD_CAST "padding")) {
    Padding = found;
    return CheckedPadding;
  }
  if (!uri && GivesNoString(name)) return found;
  return Functions.Wrap(found, kFunctionWrappers);
}

}  // namespace

void WatchSizeLimits(xsltTransformContextPtr transform) {
  xmlXPathContextPtr context = transform->xpathCtxt;
  if (context->funcLookupFunc != LookUp) {
    LibxsltLookup = context->funcLookupFunc;
    LibxsltLookupData = context->funcLookupData;
  }
  xmlXPathRegisterFuncLookup(context, LookUp, context);
  for (xsltStylesheetPtr style = transform->style; style; style = xsltNextImport(style))
    for (xsltElemPreCompPtr comp = style->preComps; comp; comp = comp->next)
      if (comp->func) comp->func = Instructions.Wrap(comp->func, kInstructionWrappers);
}

}  // namespace engine
