// The product library's load-time entry: when the loader injects the library
// into an app (after the app registered its classes), the adapter table runs,
// and at most one adapter, the running app's, installs itself.
//
// This file's object is linked after the client bridge's (see
// CMakeLists.txt), so the exported constants, made during the library's
// static initialisation, are set before this constructor runs.
#include "adapters/table.h"

__attribute__((constructor)) static void ondeckLoad() {
  adapters::runAdapterInitialisers();
}
