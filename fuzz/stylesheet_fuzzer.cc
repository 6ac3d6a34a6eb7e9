// Stylesheet bytes, run against a small fixed document.
#include <cstring>

#include "engine_fuzzer.h"

namespace {

const char kDocument[] =
    "<?xml version='1.0'?><doc xmlns:n='urn:n'><item n='2' n:k='x'>beta</item>"
    "<item n='1'>alpha<!-- c --><?pi data?></item><empty/></doc>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadAndTransform(reinterpret_cast<const uint8_t*>(kDocument), strlen(kDocument), data, size);
  return 0;
}
