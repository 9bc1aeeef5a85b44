#include "adapters/table.h"

#include <mutex>

#include "adapters/apps.h"
#include "adapters/framework/adapter.h"

namespace adapters {

namespace {
constexpr AdapterEntry kTable[] = {
#define ONDECK_APP(app, bundle, install) {app, bundle, install},
#include "adapters/apps.def"
#undef ONDECK_APP
};

bool clientGate(const char* bundleId) {
  return shouldInitClient(NSString::make(bundleId));
}
}  // namespace

std::span<const AdapterEntry> adapterTable() {
  return kTable;
}

void runInitialisers(std::span<const AdapterEntry> table, bool (*gate)(const char* bundleId)) {
  for (const AdapterEntry& entry : table) {
    if (!entry.install) continue;
    if (!gate(entry.bundleIdentifier)) continue;
    entry.install();
  }
}

void runAdapterInitialisers() {
  static std::once_flag once;
  std::call_once(once, [] { runInitialisers(kTable, clientGate); });
}

}  // namespace adapters
