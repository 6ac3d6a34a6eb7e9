#include "platform/engine/resolver.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/libxml.h"
#include "platform/xml_engine.h"

namespace engine {
namespace {

bool ReadingCatalogs = false;

// The only schemes libxml2 can fetch.
bool IsNetworkUrl(const char* url) {
  return xmlStrncasecmp(BAD_CAST url, BAD_CAST "http://", 7) == 0 ||
         xmlStrncasecmp(BAD_CAST url, BAD_CAST "ftp://", 6) == 0;
}

// The catalog's entry for a resource, by its public and system identifiers,
// then as a URI (stylesheets and document() are mapped by URI entries); none
// when the catalog has no entry.
XmlText MapThroughCatalog(const char* url, const char* public_id) {
  // The catalogs are read on the first lookup.
  const bool outer = ReadingCatalogs;
  ReadingCatalogs = true;
  XmlText mapped(xmlCatalogResolve(BAD_CAST public_id, BAD_CAST url));
  if (!mapped && url) mapped.reset(xmlCatalogResolveURI(BAD_CAST url));
  ReadingCatalogs = outer;
  return mapped;
}

// The local path that `url`, a URI reference, names: a file: URI or a
// path, unescaped; empty for any other scheme.
std::string LocalPath(const char* url) {
  std::string_view rest = url;
  if (xmlStrncasecmp(BAD_CAST url, BAD_CAST "file://", 7) == 0) {
    rest.remove_prefix(7);
    rest.remove_prefix(std::min(rest.find('/'), rest.size()));  // the host, localhost or none
  } else if (xmlStrncasecmp(BAD_CAST url, BAD_CAST "file:/", 6) == 0) {
    rest.remove_prefix(5);
  }
  if (!rest.starts_with('/')) return {};
  const XmlText path(BAD_CAST xmlURIUnescapeString(std::string(rest).c_str(), 0, nullptr));
  return path ? reinterpret_cast<const char*>(path.get()) : std::string(rest);
}

// The files read by name so far, by device and inode.
std::vector<std::pair<dev_t, ino_t>> FilesRead;

void NoteRead(const char* url) {
  struct stat info;
  if (stat(url, &info) == 0 || stat(LocalPath(url).c_str(), &info) == 0)
    FilesRead.emplace_back(info.st_dev, info.st_ino);
}

// libxml2's loader without the network refuses what is still a network URL
// after the mapping, with an error that names it.
xmlParserInputPtr LoadResource(const char* url, const char* public_id, xmlParserCtxtPtr parser) {
  const XmlText mapped = MapThroughCatalog(url, public_id);
  xmlParserInputPtr input = xmlNoNetExternalEntityLoader(
      mapped ? reinterpret_cast<const char*>(mapped.get()) : url, public_id, parser);
  if (input && input->filename) NoteRead(input->filename);
  return input;
}

// Below the loader, whatever libxml2 still opens by name (a catalog file that
// names another on the network, for one) gets an input that fails on the
// first read instead of a connection. Failing to open would not do: libxml2
// then tries the next handler, its own HTTP and FTP clients.
int MatchNetworkUrl(const char* url) { return url && IsNetworkUrl(url); }
void* OpenNothing(const char*) {
  static int nothing;
  return &nothing;
}
int ReadNothing(void*, char*, int) { return -1; }
int CloseNothing(void*) { return 0; }

}  // namespace

bool InCatalogLookup() { return ReadingCatalogs; }

bool WasReadByName(const struct stat& file) {
  return std::find(FilesRead.begin(), FilesRead.end(), std::pair{file.st_dev, file.st_ino}) != FilesRead.end();
}

void StartResolver() {
  // Catalogs that a document names in an oasis-xml-catalog instruction
  // could be anywhere, the network included: only the system's are asked.
  xmlCatalogSetDefaults(XML_CATA_ALLOW_GLOBAL);
  xmlSetExternalEntityLoader(LoadResource);
  // Registered last, so asked first.
  xmlRegisterInputCallbacks(MatchNetworkUrl, OpenNothing, ReadNothing, CloseNothing);
}

}  // namespace engine

bool IsAbsoluteUri(const std::string& text) {
  const std::unique_ptr<xmlURI, engine::Deleter<xmlFreeURI>> uri(xmlParseURI(text.c_str()));
  return uri && uri->scheme;
}

std::string LocalFileOfUri(const std::string& uri) {
  const engine::XmlText mapped = engine::MapThroughCatalog(uri.c_str(), nullptr);
  return engine::LocalPath(mapped ? reinterpret_cast<const char*>(mapped.get()) : uri.c_str());
}
