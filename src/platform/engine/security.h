// What a stylesheet may do beyond building its result: libxslt's security
// preferences, set once for every transformation.
#pragma once

#include <libxslt/security.h>

namespace engine {

void StartSecurity();
void StopSecurity();
// Applies the preferences to a transformation about to run.
void Secure(xsltTransformContextPtr transform);

}  // namespace engine
