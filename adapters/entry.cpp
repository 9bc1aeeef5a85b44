// The product library's load-time entry: when the loader injects the library
// into an app (after the app registered its classes), the adapter table runs,
// and at most one adapter, the running app's, installs itself.
#include "adapters/table.h"

__attribute__((constructor)) static void ondeckLoad() {
  adapters::runAdapterInitialisers();
}
