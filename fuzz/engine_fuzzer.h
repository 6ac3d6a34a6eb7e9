// What the engine fuzzers share: the apartment, documents loaded from bytes
// (through a memory file, so nothing touches the disk) and a full run from
// load to result text, as the program makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Loads `document` and `stylesheet` as the program does and transforms the
// document node; every status and text the engine gives is read.
void LoadAndTransform(const uint8_t* document, size_t document_size, const uint8_t* stylesheet,
                      size_t stylesheet_size);
