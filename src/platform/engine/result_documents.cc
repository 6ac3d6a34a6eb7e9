#include "platform/engine/result_documents.h"

#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxslt/templates.h>
#include <libxslt/transform.h>
#include <libxslt/extra.h>
#include <libxslt/xsltutils.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/engine/allocator.h"
#include "platform/engine/serialize.h"
#include "platform/runtime.h"
#include "platform/xml_engine.h"

namespace engine {
namespace {

struct XmlFree {
  void operator()(void* p) const { xmlFree(p); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;
using UriPtr = std::unique_ptr<xmlURI, Deleter<xmlFreeURI>>;

const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

struct HeldDocument {
  std::string path;
  std::string text;
};

// What the current run may write and what it holds. `folder` and `output`
// are full paths with every link resolved; `folder` is empty when the output
// file's folder does not exist.
struct Holder {
  std::string folder;
  std::string output;
  bool null_device = false;
  std::vector<HeldDocument> documents;
  std::unordered_set<std::string> names;
  size_t bytes = 0;
  bool concluded = false;
};
Holder Held;

size_t MaxDocuments() {
#ifdef TAVREL_TEST_SEAMS
  // The test build can lower the caps: TAVREL_TEST_RESULT_LIMITS=documents:bytes.
  if (const char* setting = getenv("TAVREL_TEST_RESULT_LIMITS")) return strtoul(setting, nullptr, 10);
#endif
  return kMaxResultDocuments;
}

size_t MaxBytes() {
#ifdef TAVREL_TEST_SEAMS
  if (const char* setting = getenv("TAVREL_TEST_RESULT_LIMITS"))
    if (const char* colon = strchr(setting, ':')) return strtoul(colon + 1, nullptr, 10);
#endif
  return kMaxResultBytes;
}

// `path` with every link resolved; empty when it does not exist.
std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, Deleter<free>> real(realpath(path.c_str(), nullptr));
  return real ? std::string(real.get()) : std::string();
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// True for a URI with a scheme (file:, http:), which names no file inside
// the folder, also when the rest of it does not parse.
bool HasScheme(const std::string& href) {
  if (href.empty() || !isalpha(static_cast<unsigned char>(href[0]))) return false;
  size_t end = 1;
  while (end < href.size() && (isalnum(static_cast<unsigned char>(href[end])) || href[end] == '+' ||
                               href[end] == '.' || href[end] == '-'))
    ++end;
  return end < href.size() && href[end] == ':';
}

// The file name that the href of a further document stands for: a URI
// reference unescaped, or the text as it is when it is no URI.
std::string FileName(const std::string& href) {
  const UriPtr uri(xmlParseURI(href.c_str()));
  if (!uri) return href;
  const XmlText name(BAD_CAST xmlURIUnescapeString(href.c_str(), 0, nullptr));
  return name ? Text(name.get()) : href;
}

bool IsFile(const xmlDoc* doc, const struct stat& target) {
  if (!doc || !doc->URL) return false;
  std::string path = Text(doc->URL);
  if (path.compare(0, 7, "file://") == 0) path = FileName(path.substr(7));
  struct stat info;
  return stat(path.c_str(), &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino;
}

bool IsStylesheetFile(xsltStylesheetPtr style, const struct stat& target) {
  for (; style; style = style->next) {
    if (IsFile(style->doc, target) || IsStylesheetFile(style->imports, target)) return true;
    for (xsltDocumentPtr included = style->docList; included; included = included->next)
      if (IsFile(included->doc, target)) return true;
  }
  return false;
}

// True when `path` is a document the run has read: the source, the
// stylesheet with its includes and imports, or one read with document().
bool IsInput(xsltTransformContextPtr ctxt, const std::string& path) {
  struct stat target;
  if (stat(path.c_str(), &target) != 0) return false;
  if (ctxt->document && IsFile(ctxt->document->doc, target)) return true;
  for (xsltDocumentPtr read = ctxt->docList; read; read = read->next)
    if (IsFile(read->doc, target)) return true;
  return IsStylesheetFile(ctxt->style, target);
}

// Why the further document `href` may not be written, or empty when it may:
// then `*path` is its full path, every link resolved. A name is taken
// relative to the folder of the document it is written from.
std::string Refusal(xsltTransformContextPtr ctxt, const std::string& href, std::string* path) {
  if (Held.null_device) return "the output is the null device, which takes no further documents";
  if (Held.folder.empty()) return "the output file's folder does not exist";
  if (Held.documents.size() >= MaxDocuments())
    return Format("a run writes at most %zu further documents", MaxDocuments());
  const std::string rule = "a stylesheet may write only inside the output file's folder " + Held.folder;
  if (HasScheme(href)) return rule + ", not to a URL";
  const std::string name = FileName(href);
  if (name.empty() || name.back() == '/') return "it names a folder, not a file";
  if (name.front() == '/') return rule + ", by relative names, not absolute ones";
  const std::string base = ctxt->outputFile ? Parent(ctxt->outputFile) : Held.folder;
  const std::string lexical = ExpandPath(base, name);
  if (!IsInside(lexical, Held.folder)) return rule + ", and this name leads out of it";

  std::string existing = lexical;
  struct stat info;
  while (lstat(existing.c_str(), &info) != 0) existing = Parent(existing);
  const std::string real = RealPath(existing);
  if (real.empty()) return rule + ", and a symbolic link on this name's way leads nowhere";
  *path = real + lexical.substr(existing.size());
  if (!IsInside(*path, Held.folder)) return rule + ", and a symbolic link leads this name out of it";
  if (stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "it names a folder, not a file";
  if (IsInput(ctxt, *path)) return "it would write over an input document";
  if (!Held.names.insert(*path).second) return "the run already wrote a document of that name";
  return {};
}

// Stops the transformation with one message: the first refusal is all the
// user needs, not one per chunk.
void Refuse(xsltTransformContextPtr ctxt, xmlNodePtr inst, const std::string& href,
            const std::string& reason) {
  xsltTransformError(ctxt, nullptr, inst, "Further document \"%s\" refused: %s\n", href.c_str(),
                     reason.c_str());
  ctxt->state = XSLT_STATE_STOPPED;
}

// The href of the instruction, as each of its forms names it; null when it
// has none.
XmlText Href(xsltTransformContextPtr ctxt, xmlNodePtr inst, xsltStylePreCompPtr comp) {
  if (comp->filename) return XmlText(xmlStrdup(comp->filename));
  const xmlChar* name = inst->name;
  if (xmlStrEqual(name, BAD_CAST "output")) {
    XmlText file(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "file", XSLT_SAXON_NAMESPACE));
    return file ? std::move(file)
                : XmlText(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "href", XSLT_SAXON_NAMESPACE));
  }
  if (xmlStrEqual(name, BAD_CAST "write")) {
    XmlText select(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "select", XSLT_XALAN_NAMESPACE));
    if (select) {
      // The select of xalan:write is an XPath expression.
      const xmlXPathCompExprPtr expression = xmlXPathCtxtCompile(ctxt->xpathCtxt, select.get());
      XmlText value(xsltEvalXPathString(ctxt, expression));
      xmlXPathFreeCompExpr(expression);
      return value;
    }
    XmlText file(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "file", XSLT_XALAN_NAMESPACE));
    return file ? std::move(file)
                : XmlText(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "href", XSLT_XALAN_NAMESPACE));
  }
  if (xmlStrEqual(name, BAD_CAST "document"))
    return XmlText(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "href", nullptr));
  return nullptr;
}

// `*flag` from a yes/no attribute; any other value is a run-time error.
void ReadFlag(xsltTransformContextPtr ctxt, xmlNodePtr inst, const char* name, int* flag) {
  const XmlText value(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST name, nullptr));
  if (!value) return;
  if (xmlStrEqual(value.get(), BAD_CAST "yes")) {
    *flag = 1;
  } else if (xmlStrEqual(value.get(), BAD_CAST "no")) {
    *flag = 0;
  } else {
    xsltTransformError(ctxt, nullptr, inst, "invalid value for %s: %s\n", name, Text(value.get()));
  }
}

void ReadText(xsltTransformContextPtr ctxt, xmlNodePtr inst, const char* name, xmlChar** field) {
  xmlChar* value = xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST name, nullptr);
  if (!value) return;
  xmlFree(*field);
  *field = value;
}

// The output attributes of the instruction, as xsl:output's would be. The
// encoding is not among them: the text is Unicode, and its label names
// UTF-8, as the main result's does.
void ReadOutput(xsltTransformContextPtr ctxt, xmlNodePtr inst, xsltStylesheetPtr style) {
  ReadText(ctxt, inst, "version", &style->version);
  if (xmlChar* method = xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "method", nullptr)) {
    const xmlChar* uri = xsltGetQNameURI(inst, &method);
    if (!method) {
      style->errors++;
    } else if (uri) {
      style->method = method;
      style->methodURI = xmlStrdup(uri);
    } else if (xmlStrEqual(method, BAD_CAST "xml") || xmlStrEqual(method, BAD_CAST "html") ||
               xmlStrEqual(method, BAD_CAST "text")) {
      style->method = method;
    } else {
      xsltTransformError(ctxt, nullptr, inst, "invalid value for method: %s\n", Text(method));
      xmlFree(method);
    }
  }
  ReadText(ctxt, inst, "doctype-system", &style->doctypeSystem);
  ReadText(ctxt, inst, "doctype-public", &style->doctypePublic);
  ReadFlag(ctxt, inst, "standalone", &style->standalone);
  ReadFlag(ctxt, inst, "indent", &style->indent);
  ReadFlag(ctxt, inst, "omit-xml-declaration", &style->omitXmlDeclaration);
  style->encoding = xmlStrdup(BAD_CAST "UTF-8");

  const XmlText elements(xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "cdata-section-elements", nullptr));
  if (!elements) return;
  if (!style->stripSpaces) style->stripSpaces = xmlHashCreate(10);
  if (!style->stripSpaces) return;
  for (const xmlChar* at = elements.get(); *at;) {
    while (IS_BLANK_CH(*at)) ++at;
    const xmlChar* end = at;
    while (*end && !IS_BLANK_CH(*end)) ++end;
    if (end == at) break;
    xmlChar* element = xmlStrndup(at, end - at);
    const xmlChar* uri = xsltGetQNameURI(inst, &element);
    if (element) xmlHashAddEntry2(style->stripSpaces, element, uri, BAD_CAST "cdata");
    xmlFree(element);
    at = end;
  }
}

// The public and system identifiers that the html method writes for an HTML
// version.
struct HtmlVersion {
  const char* version;
  const char* public_id;
  const char* system_id;
};
constexpr HtmlVersion kHtmlVersions[] = {
    {"5", nullptr, "about:legacy-compat"},
    {"4.01frame", "-//W3C//DTD HTML 4.01 Frameset//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/frameset.dtd"},
    {"4.01strict", "-//W3C//DTD HTML 4.01//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/strict.dtd"},
    {"4.01trans", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/loose.dtd"},
    {"4.01", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/1999/REC-html401-19991224/loose.dtd"},
    {"4.0strict", "-//W3C//DTD HTML 4.01//EN", "http://www.w3.org/TR/html4/strict.dtd"},
    {"4.0trans", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/html4/loose.dtd"},
    {"4.0frame", "-//W3C//DTD HTML 4.01 Frameset//EN", "http://www.w3.org/TR/html4/frameset.dtd"},
    {"4.0", "-//W3C//DTD HTML 4.01 Transitional//EN", "http://www.w3.org/TR/html4/loose.dtd"},
    {"3.2", "-//W3C//DTD HTML 3.2//EN", nullptr},
};

void HtmlIds(const xmlChar* version, const xmlChar** public_id, const xmlChar** system_id) {
  if (!version) return;
  for (const HtmlVersion& known : kHtmlVersions) {
    if (xmlStrcasecmp(version, BAD_CAST known.version) == 0) {
      *public_id = BAD_CAST known.public_id;
      *system_id = BAD_CAST known.system_id;
      return;
    }
  }
}

// An empty result document for the method, sharing the run's dictionary.
DocPtr NewResult(xsltTransformContextPtr ctxt, xmlNodePtr inst, xsltStylesheetPtr style,
                 xsltOutputType* type) {
  const xmlChar* method = style->method;
  const xmlChar* public_id = style->doctypePublic;
  const xmlChar* system_id = style->doctypeSystem;
  DocPtr result;
  if (!method || xmlStrEqual(method, BAD_CAST "xml")) {
    *type = XSLT_OUTPUT_XML;
    result.reset(xmlNewDoc(style->version));
  } else if (xmlStrEqual(method, BAD_CAST "html")) {
    *type = XSLT_OUTPUT_HTML;
    if (public_id || system_id) {
      result.reset(htmlNewDoc(system_id, public_id));
    } else {
      HtmlIds(style->version, &public_id, &system_id);
      result.reset(htmlNewDocNoDtD(system_id, public_id));
    }
  } else if (xmlStrEqual(method, BAD_CAST "text")) {
    *type = XSLT_OUTPUT_TEXT;
    result.reset(xmlNewDoc(style->version));
  } else {
    xsltTransformError(ctxt, nullptr, inst, "unsupported method for a further document: %s\n", Text(method));
    return nullptr;
  }
  if (!result) return nullptr;
  result->dict = ctxt->dict;
  xmlDictReference(result->dict);
  result->charset = XML_CHAR_ENCODING_UTF8;
  result->encoding = xmlStrdup(BAD_CAST "UTF-8");
  return result;
}

// Names the document type after the root element, and takes a result whose
// root is <html> for HTML when no method was asked for.
void FinishResult(xsltTransformContextPtr ctxt, xsltStylesheetPtr style, xmlDocPtr result,
                  xsltOutputType* type) {
  xmlNodePtr root = xmlDocGetRootElement(result);
  if (!root) return;
  const xmlChar* doctype = nullptr;
  if (root->ns && root->ns->prefix) doctype = xmlDictQLookup(ctxt->dict, root->ns->prefix, root->name);
  if (!doctype) doctype = root->name;
  const xmlChar* public_id = style->doctypePublic;
  const xmlChar* system_id = style->doctypeSystem;
  if (!style->method && !root->ns && xmlStrcasecmp(root->name, BAD_CAST "html") == 0) {
    xmlNodePtr before = result->children;
    while (before && before != root && before->type != XML_ELEMENT_NODE &&
           !(before->type == XML_TEXT_NODE && !xmlIsBlankNode(before)))
      before = before->next;
    if (before == root) {
      *type = XSLT_OUTPUT_HTML;
      result->type = XML_HTML_DOCUMENT_NODE;
      if (!public_id && !system_id) HtmlIds(style->version, &public_id, &system_id);
      if (public_id || system_id) result->intSubset = xmlCreateIntSubset(result, doctype, public_id, system_id);
    }
  }
  if (*type == XSLT_OUTPUT_XML && (public_id || system_id))
    result->intSubset = xmlCreateIntSubset(result, doctype, public_id, system_id);
}

// What an instruction changes in the context while its body runs.
class BodyScope {
 public:
  BodyScope(xsltTransformContextPtr ctxt, const std::string& path, xmlDocPtr result, xsltOutputType type)
      : ctxt_(ctxt), output_(ctxt->output), insert_(ctxt->insert), type_(ctxt->type),
        output_file_(ctxt->outputFile) {
    ctxt->outputFile = path.c_str();
    ctxt->output = result;
    ctxt->insert = reinterpret_cast<xmlNodePtr>(result);
    ctxt->type = type;
  }
  ~BodyScope() {
    ctxt_->output = output_;
    ctxt_->insert = insert_;
    ctxt_->type = type_;
    ctxt_->outputFile = output_file_;
  }
  BodyScope(const BodyScope&) = delete;
  BodyScope& operator=(const BodyScope&) = delete;

 private:
  xsltTransformContextPtr ctxt_;
  xmlDocPtr output_;
  xmlNodePtr insert_;
  xsltOutputType type_;
  const char* output_file_;
};

// The instruction itself: builds the document from the instruction's body
// and serializes it, to be written once the whole run has succeeded.
void HoldDocument(xsltTransformContextPtr ctxt, xmlNodePtr node, xmlNodePtr inst,
                  xsltElemPreCompPtr precomputed) {
  auto* comp = reinterpret_cast<xsltStylePreCompPtr>(precomputed);
  if (!ctxt || !node || !inst || !comp) return;
  const XmlText href(Href(ctxt, inst, comp));
  if (!href) return Refuse(ctxt, inst, "", "it has no href");
  std::string path;
  const std::string refusal = Refusal(ctxt, Text(href.get()), &path);
  if (!refusal.empty()) return Refuse(ctxt, inst, Text(href.get()), refusal);
  if (const XmlText append{xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "append", nullptr)};
      append && (xmlStrEqual(append.get(), BAD_CAST "yes") || xmlStrEqual(append.get(), BAD_CAST "true")))
    return Refuse(ctxt, inst, Text(href.get()), "a further document is written whole, not appended to");

  const StylesheetPtr style(xsltNewStylesheet());
  if (!style) return Refuse(ctxt, inst, Text(href.get()), "not enough memory");
  ReadOutput(ctxt, inst, style.get());
  xsltOutputType type;
  DocPtr result = NewResult(ctxt, inst, style.get(), &type);
  if (!result) return;
  {
    const BodyScope scope(ctxt, path, result.get(), type);
    xsltApplyOneTemplate(ctxt, node, inst->children, nullptr, nullptr);
    FinishResult(ctxt, style.get(), result.get(), &ctxt->type);
  }
  if (ctxt->state != XSLT_STATE_OK) return ReleaseTree(result);

  std::string text;
  const HRESULT saved = SerializeResult(result.get(), style.get(), &text);
  ReleaseTree(result);
  if (FAILED(saved)) return Refuse(ctxt, inst, Text(href.get()), ErrorDescription());
  if (text.size() > MaxBytes() - Held.bytes)
    return Refuse(ctxt, inst, Text(href.get()),
                  Format("the further documents of a run hold at most %zu bytes", MaxBytes()));
  Held.bytes += text.size();
  Held.documents.push_back({std::move(path), std::move(text)});
}

void Redirect(xsltStylesheetPtr style) {
  for (; style; style = style->next) {
    for (xsltElemPreCompPtr comp = style->preComps; comp; comp = comp->next)
      if (comp->type == XSLT_FUNC_DOCUMENT) comp->func = HoldDocument;
    Redirect(style->imports);
  }
}

bool IsNullDevice(const struct stat& info) {
  struct stat null;
  return S_ISCHR(info.st_mode) && stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev;
}

}  // namespace

void HoldResultDocuments(xsltStylesheetPtr style) {
  Held.documents.clear();
  Held.names.clear();
  Held.bytes = 0;
  Held.concluded = false;
  Redirect(style);
}

HRESULT ConcludeResultDocuments(const std::string& text) {
  if (!text.empty() && Held.names.count(Held.output))
    return ReportFailure(E_FAIL, Format("Further document \"%s\" refused: it is the output file, which the "
                                        "main result writes",
                                        Held.output.c_str()));
  Held.concluded = true;
  return S_OK;
}

}  // namespace engine

void SetOutputFile(const std::string& path) {
  using engine::Held;
  Held.null_device = false;
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  struct stat named;
  const bool link = lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  // /dev/stdout and its kind are links that may lead to a regular file
  // anywhere; they stand for the current folder like the devices do.
  const bool system_link = link && (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0);
  if (system_link || (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
    Held.null_device = exists && engine::IsNullDevice(info);
    Held.folder = engine::RealPath(".");
    Held.output.clear();
    return;
  }
  Held.folder = engine::RealPath(engine::Parent(path));
  const std::string real = exists ? engine::RealPath(path) : std::string();
  Held.output = !real.empty() ? real : Held.folder + "/" + path.substr(path.rfind('/') + 1);
}

size_t ResultDocumentCount() { return engine::Held.concluded ? engine::Held.documents.size() : 0; }

HRESULT PrepareResultDocument(size_t index, std::string* path, std::string* text) {
  using engine::Held;
  SetErrorDescription({});
  if (!path || !text) return E_POINTER;
  if (index >= ResultDocumentCount()) return E_INVALIDARG;
  engine::HeldDocument& document = Held.documents[index];
  // Only folders below the output file's folder are made; each one made is
  // checked again, so that a link put in place meanwhile is not followed out.
  const std::string parent = engine::Parent(document.path);
  std::string folder = Held.folder == "/" ? "" : Held.folder;
  const std::string below = parent.size() > folder.size() ? parent.substr(folder.size() + 1) : "";
  for (size_t start = 0; start < below.size();) {
    const size_t end = std::min(below.find('/', start), below.size());
    folder += '/';
    folder.append(below, start, end - start);
    start = end + 1;
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      return ReportFailure(E_FAIL, Format("Cannot create folder \"%s\". %s", folder.c_str(),
                                          TrimTrailing(SysErrorMessage(errno)).c_str()));
    if (engine::RealPath(folder) != folder)
      return ReportFailure(E_FAIL, Format("Further document \"%s\" refused: a stylesheet may write only inside the "
                                          "output file's folder %s, and a symbolic link leads this name out of it",
                                          document.path.c_str(), Held.folder.c_str()));
  }
  *path = document.path;
  *text = std::move(document.text);
  return S_OK;
}
