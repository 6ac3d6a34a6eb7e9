#include "platform/engine/result_documents.h"

#include <libxml/uri.h>
#include <libxslt/templates.h>
#include <libxslt/xsltutils.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/resolver.h"
#include "platform/engine/result_tree.h"
#include "platform/engine/serialize.h"
#include "platform/runtime.h"
#include "platform/xml_engine.h"

namespace engine {
namespace {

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
  bool has_output = false;
  std::string folder;
  std::string output;
  bool null_device = false;
  std::vector<HeldDocument> documents;
  // The index in `documents` of each full path: a later document of the
  // same name takes the earlier one's place.
  std::unordered_map<std::string, size_t> names;
  int folder_error = 0;  // why `folder` is empty
  size_t bytes = 0;  // of the documents as they stand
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

// Whether `doc` was read from the file `target`. Its URL is a path as given
// or a URI reference (document('my%20data.xml')); libxml2 opens the name as
// it is and, failing that, unescaped: either may be the file.
bool IsFile(const xmlDoc* doc, const struct stat& target) {
  if (!doc || !doc->URL) return false;
  std::string path = Text(doc->URL);
  if (path.compare(0, 7, "file://") == 0) path.erase(0, 7);
  for (const std::string& name : {path, FileName(path)}) {
    struct stat info;
    if (stat(name.c_str(), &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino)
      return true;
  }
  return false;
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
// stylesheet with its includes and imports, one read with document(), or
// any other file read by name (what XInclude took in, an entity, a DTD).
bool IsInput(xsltTransformContextPtr ctxt, const std::string& path) {
  struct stat target;
  if (stat(path.c_str(), &target) != 0) return false;
  if (WasReadByName(target)) return true;
  if (ctxt->document && IsFile(ctxt->document->doc, target)) return true;
  for (xsltDocumentPtr read = ctxt->docList; read; read = read->next)
    if (IsFile(read->doc, target)) return true;
  return IsStylesheetFile(ctxt->style, target);
}

// `name`, a relative URI path, resolved against the folder `base` the way
// URI references are: `.` and `..` segments removed by name, before any link
// is looked at (links are checked on the result).
std::string ResolveName(const std::string& base, const std::string& name) {
  std::vector<std::string_view> segments;
  std::string_view rest;
  const std::string whole = base + "/" + name;
  for (rest = whole; !rest.empty();) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
  }
  std::string result;
  for (const std::string_view segment : segments) (result += '/') += segment;
  return result.empty() ? "/" : result;
}

// Why the further document `href` may not be written, or empty when it may:
// then `*path` is its full path, every link resolved. A name is taken
// relative to the folder of the document it is written from.
std::string Refusal(xsltTransformContextPtr ctxt, const std::string& href, std::string* path) {
  if (!Held.has_output) return "no output file was named for the run";
  if (Held.null_device) return "the output is the null device, which takes no further documents";
  if (Held.folder.empty())
    return Held.folder_error == ENAMETOOLONG
               ? Format("the output file's folder has a path longer than %d bytes, below which no further "
                        "documents are written",
                        PATH_MAX - 1)
               : "the output file's folder does not exist";
  const std::string rule = "a stylesheet may write only inside the output file's folder " + Held.folder;
  if (HasScheme(href)) return rule + ", not to a URL";
  const std::string name = FileName(href);
  if (name.empty() || name.back() == '/') return "it names a folder, not a file";
  if (name.front() == '/') return rule + ", by relative names, not absolute ones";
  const std::string base = ctxt->outputFile ? Parent(ctxt->outputFile) : Held.folder;
  const std::string lexical = ResolveName(base, name);
  if (!IsInside(lexical, Held.folder)) return rule + ", and this name leads out of it";

  std::string existing = lexical;
  struct stat info;
  while (lstat(existing.c_str(), &info) != 0) existing = Parent(existing);
  const std::string real = RealPath(existing);
  if (real.empty()) return rule + ", and a symbolic link on this name's way leads nowhere";
  *path = real + lexical.substr(existing.size());
  if (!IsInside(*path, Held.folder)) return rule + ", and a symbolic link leads this name out of it";
  const bool is_folder = stat(real.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (existing != lexical && !is_folder) return "a file stands where its path needs a folder";
  if (existing == lexical && is_folder) return "it names a folder, not a file";
  if (IsInput(ctxt, *path)) return "it would write over an input document";
  if (!Held.names.count(*path) && Held.documents.size() >= MaxDocuments())
    return Format("a run writes at most %zu further documents", MaxDocuments());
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

bool IsNullDevice(const struct stat& info) {
  struct stat null;
  return S_ISCHR(info.st_mode) && stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev;
}

}  // namespace

void HoldResultDocument(xsltTransformContextPtr ctxt, xmlNodePtr node, xmlNodePtr inst,
                        xsltElemPreCompPtr precomputed) {
  auto* comp = reinterpret_cast<xsltStylePreCompPtr>(precomputed);
  if (!ctxt || !node || !inst || !comp) return;
  const XmlText href(ResultHref(ctxt, inst, comp));
  if (!href) return Refuse(ctxt, inst, "", "it has no href");
  std::string path;
  const std::string refusal = Refusal(ctxt, Text(href.get()), &path);
  if (!refusal.empty()) return Refuse(ctxt, inst, Text(href.get()), refusal);
  if (const XmlText append{xsltEvalAttrValueTemplate(ctxt, inst, BAD_CAST "append", nullptr)};
      append && (xmlStrEqual(append.get(), BAD_CAST "yes") || xmlStrEqual(append.get(), BAD_CAST "true")))
    return Refuse(ctxt, inst, Text(href.get()), "a further document is written whole, not appended to");

  const StylesheetPtr style = ResultOutput(ctxt, inst);
  if (!style) return Refuse(ctxt, inst, Text(href.get()), "not enough memory");
  DocPtr result = BuildResult(ctxt, node, inst, style.get(), path);
  if (!result || ctxt->state != XSLT_STATE_OK) return;

  std::string text;
  const HRESULT saved = SerializeResult(result.get(), style.get(), GetACP(), &text);
  // Freed at once, not left to the fast heap: a chunker makes many.
  result.reset();
  if (FAILED(saved)) return Refuse(ctxt, inst, Text(href.get()), ErrorDescription());
  // A name made again (a chunker writes its stylesheet beside every page)
  // keeps its first place and counts with its last text.
  const auto [named, is_new] = Held.names.try_emplace(path, Held.documents.size());
  const size_t replaced = is_new ? 0 : Held.documents[named->second].text.size();
  if (text.size() > MaxBytes() - (Held.bytes - replaced)) {
    if (is_new) Held.names.erase(named);
    return Refuse(ctxt, inst, Text(href.get()),
                  Format("the further documents of a run hold at most %zu bytes", MaxBytes()));
  }
  Held.bytes = Held.bytes - replaced + text.size();
  if (is_new)
    Held.documents.push_back({std::move(path), std::move(text)});
  else
    Held.documents[named->second].text = std::move(text);
}

void HoldResultDocuments() {
  Held.documents.clear();
  Held.names.clear();
  Held.bytes = 0;
  Held.concluded = false;
}

HRESULT ConcludeResultDocuments(xsltTransformContextPtr ctxt, bool main_result) {
  if (main_result && Held.names.count(Held.output))
    return ReportFailure(E_FAIL, Format("Further document \"%s\" refused: it is the output file, which the "
                                        "main result writes",
                                        Held.output.c_str()));
  // document() may read a file after a further document of its name was
  // made: it read the old file, which the run must not then write over.
  for (const HeldDocument& document : Held.documents)
    if (IsInput(ctxt, document.path))
      return ReportFailure(E_FAIL, Format("Further document \"%s\" refused: it would write over an input "
                                          "document",
                                          document.path.c_str()));
  Held.concluded = true;
  return S_OK;
}

}  // namespace engine

void SetOutputFile(const std::string& path) {
  using engine::Held;
  Held.has_output = true;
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
    Held.folder_error = Held.folder.empty() ? errno : 0;
    Held.output.clear();
    return;
  }
  Held.folder = engine::RealPath(engine::Parent(path));
  Held.folder_error = Held.folder.empty() ? errno : 0;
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
