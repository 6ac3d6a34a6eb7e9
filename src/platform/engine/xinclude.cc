#include "platform/engine/xinclude.h"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/uri.h>
#include <libxml/xinclude.h>
#include <libxslt/documents.h>
#include <libxslt/xsltutils.h>
#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/xml_engine.h"

namespace engine {
namespace {

// Without the start and end markers the tree holds only the nodes that
// XPath and tavrel's shortcuts know.
constexpr int kXIncludeOptions = kParseOptions | XML_PARSE_NOXINCNODE;

xsltDocLoaderFunc LoadWithoutXIncludes = nullptr;

bool IsXIncludeElement(xmlNodePtr node) {
  return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         (xmlStrEqual(node->ns->href, XINCLUDE_NS) || xmlStrEqual(node->ns->href, XINCLUDE_OLD_NS));
}

// Numbers the elements of `doc` in document order, as xmlXPathOrderDocElems
// does for XPath, in the one walk that also tells whether it has XIncludes.
// libxslt then leaves the order as it is, and a large document is walked
// once instead of twice.
bool OrderAndFindXIncludes(xmlDocPtr doc) {
  ptrdiff_t count = 0;
  bool found = false;
  for (xmlNodePtr node = doc->children; node; node = NextInDocument(node)) {
    if (node->type != XML_ELEMENT_NODE) continue;
    node->content = reinterpret_cast<xmlChar*>(-(++count));
    found = found || IsXIncludeElement(node);
  }
  return found;
}

// XInclude copies what it includes, and libxml2 2.9 sets no limit: a file
// that includes another ten times, ten levels deep, makes 10^10 copies of a
// few bytes. Before libxml2 makes any, the bytes they would copy are added
// up, each file read once; beyond this many times the bytes of the files
// themselves, and the slack, the document is refused, as libxml2 refuses
// entities that expand so. An xpointer takes a part of its file, counted as
// the whole: the slack leaves room for hundreds of parts of a large file (a
// glossary's entries, say), and bounds what a bomb can make to the size of a
// large document.
constexpr size_t kMaxAmplification = 10;
constexpr size_t kAmplificationSlack = size_t{256} << 20;

size_t Add(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

void DropStructured(void*, xmlErrorPtr) {}
void DropGeneric(void*, const char*, ...) {}

// While it lives, what libxml2 reports is dropped: the files are read again
// when they are included, and report then.
class Unreported {
 public:
  Unreported()
      : structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, DropStructured);
    xmlSetGenericErrorFunc(nullptr, DropGeneric);
  }
  ~Unreported() {
    xmlSetStructuredErrorFunc(structured_context_, structured_);
    xmlSetGenericErrorFunc(generic_context_, generic_);
  }
  Unreported(const Unreported&) = delete;
  Unreported& operator=(const Unreported&) = delete;

 private:
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
  xmlGenericErrorFunc generic_;
  void* generic_context_;
};

// The local file that `url` (a path or a URI) names, through the catalog;
// empty when there is none. An href resolved against a path comes back as a
// URI reference: a folder "my docs" is then "my%20docs".
std::string LocalFile(const std::string& url) {
  struct stat info;
  if (stat(url.c_str(), &info) == 0) return url;
  return LocalFileOfUri(url);
}

// The size of the regular file `path`, or 0.
size_t FileSize(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
}

// What the count reads included files with: their external DTD only where
// it could hide an include (below), as it is slow to read again for each.
constexpr int kCountOptions = kParseOptions & ~(XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR);

// An element that libxml2 may take for an xi:include. Read without its DTD,
// a document may lack the namespace declaration that the DTD gives by
// default (as gtk-doc's parts do): a prefix that names no namespace counts.
bool MayInclude(xmlNodePtr node) {
  if (node->type != XML_ELEMENT_NODE) return false;
  if (node->ns) return IsXIncludeElement(node) && xmlStrEqual(node->name, XINCLUDE_NODE);
  const xmlChar* colon = xmlStrchr(node->name, ':');
  return xmlStrEqual(colon ? colon + 1 : node->name, XINCLUDE_NODE);
}

// The bytes that the XIncludes of a document would make, and the bytes of
// the files they read.
class Expansion {
 public:
  // For `doc`, whose own text is `bytes` long.
  size_t Made(xmlDocPtr doc, size_t bytes) {
    read_ = Add(read_, bytes);
    size_t made = bytes;
    for (xmlNodePtr node = doc->children; node; node = NextInDocument(node)) {
      if (!MayInclude(node)) continue;
      const XmlText href(xmlGetNoNsProp(node, XINCLUDE_HREF));
      const XmlText parse(xmlGetNoNsProp(node, XINCLUDE_PARSE));
      if (!href || !*href.get()) {
        made = Add(made, bytes);  // a part of this document
        continue;
      }
      const XmlText base(xmlNodeGetBase(doc, node));
      const XmlText uri(xmlBuildURI(href.get(), base ? base.get() : doc->URL));
      if (!uri) continue;
      std::string url = reinterpret_cast<const char*>(uri.get());
      url = url.substr(0, url.find('#'));
      made = Add(made, MadeByFile(url, parse && xmlStrEqual(parse.get(), XINCLUDE_PARSE_TEXT)));
    }
    return made;
  }
  size_t read() const { return read_; }

 private:
  size_t MadeByFile(const std::string& url, bool text) {
    const std::string key = (text ? "text " : "xml ") + url;
    if (const auto known = made_.find(key); known != made_.end()) return known->second;
    if (!open_.insert(url).second) return 0;  // a loop, which libxml2 refuses
    const std::string path = LocalFile(url);
    const size_t bytes = FileSize(path);
    size_t made = 0;
    if (bytes > 0 && text) {
      read_ = Add(read_, bytes);
      made = bytes;
    } else if (bytes > 0) {
      DocPtr doc(xmlReadFile(path.c_str(), nullptr, kCountOptions));
      if (doc && DtdMayInclude(doc.get())) doc.reset(xmlReadFile(path.c_str(), nullptr, kParseOptions));
      if (doc) made = Made(doc.get(), bytes);
    }
    open_.erase(url);
    return made_[key] = made;
  }

  // Whether the external DTD of `doc` declares an entity whose text names
  // an include: only an entity can bring in elements that the document's
  // own text does not hold. Each DTD is read once.
  bool DtdMayInclude(xmlDocPtr doc) {
    const xmlDtdPtr subset = doc->intSubset;
    if (!subset || !subset->SystemID) return false;
    const XmlText system(xmlBuildURI(subset->SystemID, doc->URL));
    const std::string key = reinterpret_cast<const char*>(system ? system.get() : subset->SystemID);
    if (const auto known = dtds_.find(key); known != dtds_.end()) return known->second;
    const std::unique_ptr<xmlDtd, Deleter<xmlFreeDtd>> dtd(xmlParseDTD(subset->ExternalID, BAD_CAST key.c_str()));
    bool named = false;
    if (dtd && dtd->entities)
      xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities),
                  [](void* entity, void* found, const xmlChar*) {
                    const xmlChar* text = static_cast<xmlEntityPtr>(entity)->content;
                    if (text && xmlStrstr(text, XINCLUDE_NODE)) *static_cast<bool*>(found) = true;
                  },
                  &named);
    return dtds_[key] = named;
  }

  std::map<std::string, size_t> made_;
  std::map<std::string, bool> dtds_;
  std::set<std::string> open_;
  size_t read_ = 0;
};

// False, with the reason reported, when the XIncludes of `doc` would make
// too much.
bool IsWithinBounds(xmlDocPtr doc) {
  // The document's URL is a URI reference; the message names its file.
  const std::string url = doc->URL ? reinterpret_cast<const char*>(doc->URL) : "";
  const std::string file = LocalFile(url);
  size_t made;
  size_t read;
  {
    const Unreported unreported;
    Expansion expansion;
    made = expansion.Made(doc, FileSize(file));
    read = expansion.read();
  }
  if (made <= Add(kMaxAmplification * read, kAmplificationSlack)) return true;
  xmlGenericError(xmlGenericErrorContext,
                  "XInclude refused in \"%s\": its includes would make %zu bytes out of files of %zu bytes, more "
                  "than %zu times as many\n",
                  (file.empty() ? url : file).c_str(), made, read, kMaxAmplification);
  return false;
}

// libxslt's loader, then XInclude for what document() reads. A document
// whose inclusion fails stops the transformation: its text would be missing
// without a word.
xmlDocPtr LoadWithXIncludes(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type) {
  xmlDocPtr doc = LoadWithoutXIncludes(uri, dict, options, context, type);
  // ProcessXIncludes also puts the document in order for XPath, which
  // libxslt leaves out in the debugger state that the result's stream sets.
  if (!doc || type != XSLT_LOAD_DOCUMENT || ProcessXIncludes(doc)) return doc;
  auto* transform = static_cast<xsltTransformContextPtr>(context);
  xsltTransformError(transform, nullptr, nullptr, "document('%s'): its XIncludes cannot be made\n",
                     reinterpret_cast<const char*>(uri));
  if (transform) transform->state = XSLT_STATE_STOPPED;
  xmlFreeDoc(doc);
  return nullptr;
}

}  // namespace

void StartXIncludes() {
  if (LoadWithoutXIncludes) return;
  LoadWithoutXIncludes = xsltDocDefaultLoader;
  xsltSetLoaderFunc(LoadWithXIncludes);
}

bool ProcessXIncludes(xmlDocPtr doc) {
  if (!OrderAndFindXIncludes(doc)) return true;
  if (!IsWithinBounds(doc)) return false;
  const bool made = xmlXIncludeProcessFlags(doc, kXIncludeOptions) >= 0;
  xmlXPathOrderDocElems(doc);
  return made;
}

}  // namespace engine
