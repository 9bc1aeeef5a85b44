// An injected library for the loader's tests. Its load-time initialiser
// appends "NAME+host" (the host's class was registered before it loaded) or
// "NAME-nohost" to the environment variable LOADER_PROBE_LOG, comma-separated.
#include <cstdlib>
#include <string>

#include "objc/objc.h"

__attribute__((constructor)) static void probeLoaded() {
  const char* old = std::getenv("LOADER_PROBE_LOG");
  std::string log = old ? old : "";
  if (!log.empty()) log += ",";
  log += PROBE_NAME;
  log += objc_getClass("LoaderTestHostClass") ? "+host" : "-nohost";
  setenv("LOADER_PROBE_LOG", log.c_str(), 1);
}
