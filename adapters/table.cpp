#include "adapters/table.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "adapters/report_notice.h"

namespace adapters {

namespace {
// Planned rows carry null functions, so they can be found by id but runInitialisers skips them
// before asking the gate.
constexpr AdapterEntry kTable[] = {
#define ONDECK_APP(id, name, bundle) {#id, name, bundle, &id::install, &id::steps},
#define ONDECK_APP_PLANNED(id, name, bundle) {#id, name, bundle, nullptr, nullptr},
#include "adapters/apps.def"
#undef ONDECK_APP
#undef ONDECK_APP_PLANNED
};

bool clientGate(const char* bundleId) {
  return shouldInitClient(NSString::make(bundleId));
}

std::atomic<const InstallReport*> gReport{nullptr};
}  // namespace

std::span<const AdapterEntry> adapterTable() {
  return kTable;
}

const AdapterEntry* findAdapter(const char* id) {
  for (const AdapterEntry& entry : kTable) {
    if (std::strcmp(entry.id, id) == 0) return &entry;
  }
  return nullptr;
}

std::optional<InstallReport> runInitialisers(std::span<const AdapterEntry> table,
                                             bool (*gate)(const char* bundleId)) {
  std::optional<InstallReport> last;
  for (const AdapterEntry& entry : table) {
    if (!entry.install) continue;
    if (!gate(entry.bundleIdentifier)) continue;
    last = entry.install();
    // install() is not given its entry, so the app name is filled in here.
    last->app = entry.app;
  }
  return last;
}

void runAdapterInitialisers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept for the life of the process, like the hooks it describes.
    static std::optional<InstallReport> report;
    report = runInitialisers(kTable, clientGate);
    if (!report) return;
    gReport.store(&*report);
    publishInstallReport(*report);
  });
}

const InstallReport* installReport() {
  return gReport.load();
}

}  // namespace adapters

extern "C" const char* OndeckInstallReport(void) {
  static std::once_flag once;
  static std::string text;
  const adapters::InstallReport* report = adapters::installReport();
  // Returns before call_once, so a call made too early does not use up the one chance to build the
  // text.
  if (!report) return nullptr;
  std::call_once(once, [&] { text = report->text(); });
  return text.c_str();
}
