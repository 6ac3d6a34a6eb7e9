// Repeated attribute values of a loaded document stored once. libxml2 gives
// every attribute a text node of its own; a large document repeats a few
// values (a status, a region, a unit) millions of times. From its second
// occurrence on, a value's text node is the first one's, which stays its
// only owner (its parent). The source tree is only read after it is loaded:
// libxslt copies attributes (new nodes), reads their values and strips
// whitespace text from elements, never from attributes; only freeing the
// tree node by node would see a node twice, hence UnshareAttributeText.
#pragma once

#include "platform/engine/libxml.h"

namespace engine {

// Shares the text of attributes with equal values; ID attributes and values
// made of more than one node keep their own. Returns whether any is shared.
bool ShareAttributeText(xmlDocPtr doc);
// Gives each shared text node back to its owner alone, so that xmlFreeDoc
// frees every node once.
void UnshareAttributeText(xmlDocPtr doc);

}  // namespace engine
