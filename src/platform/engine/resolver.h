// Where the resources a run reads by name come from: DTDs, external
// entities, xsl:import and xsl:include, document(). The XML catalog
// (XML_CATALOG_FILES, else /etc/xml/catalog) is asked first for each; what is
// still a network URL after that is refused, so nothing is ever fetched from
// the network, and a document cannot name catalogs of its own.
#pragma once

#include <sys/stat.h>

namespace engine {

// Installs the loader; once, before the first document is parsed.
void StartResolver();
// True while the catalogs are asked, and read on first use: what their files
// hold wrong is no fault of the document being parsed.
bool InCatalogLookup();
// Whether `file` was read by name: a DTD, an entity, an included document or
// text, a stylesheet module, what document() read.
bool WasReadByName(const struct stat& file);

}  // namespace engine
