#include "platform/engine/security.h"

namespace engine {
namespace {

xsltSecurityPrefsPtr Prefs = nullptr;

}  // namespace

// libxslt itself writes nothing: result_documents takes its writers of
// further documents over, and the program writes what they hold once the run
// has succeeded. Writing stays forbidden here for any writer not taken over.
void StartSecurity() {
  Prefs = xsltNewSecurityPrefs();
  // Reading from the network is left to the resolver, which maps a URL
  // through the catalog before it refuses it: libxslt checks the URL as
  // written, so forbidding it here would refuse what the catalog has locally,
  // fail document() instead of giving an empty node-set, and lose the line
  // of the xsl:import that asked for it.
  for (const xsltSecurityOption option :
       {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(Prefs, option, xsltSecurityForbid);
  xsltSetDefaultSecurityPrefs(Prefs);
}

void StopSecurity() {
  xsltSetDefaultSecurityPrefs(nullptr);
  xsltFreeSecurityPrefs(Prefs);
  Prefs = nullptr;
}

void Secure(xsltTransformContextPtr transform) { xsltSetCtxtSecurityPrefs(Prefs, transform); }

}  // namespace engine
