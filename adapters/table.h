// The table of adapters: one entry per supported app, in the order in which
// the initialisers run at load (the rows of adapters/apps.def).
//
//   runAdapterInitialisers();   // the product's load-time entry, or a test
//                               // once its host stand-in registered its classes
//   installReport();            // what the adapter that passed its gate did
//
// An initialiser is the gate (shouldInitClient with the entry's bundle
// identifier) followed, when the gate says yes, by the adapter's install
// function: handler registration, then its hooks, methods and properties.
// Since the bundle identifiers differ, at most one adapter passes in a
// process. Threading: runs on the calling (loading) thread.
#pragma once

#include <optional>
#include <span>

#include "adapters/framework/step.h"

namespace adapters {

struct AdapterEntry {
  const char* id;                    // the registry id, e.g. "anghami"
  const char* app;                   // the app's display name
  const char* bundleIdentifier;      // its host bundle identifier
  InstallReport (*install)();        // its adapter after the gate; null while not served
  std::span<const Step> (*steps)();  // its steps, every way's; null while not served
};

// The fifteen entries, in load order.
std::span<const AdapterEntry> adapterTable();
// The entry of that registry id, or nullptr.
const AdapterEntry* findAdapter(const char* id);

// Runs every served entry's initialiser of `table`, in order; `gate` decides
// per bundle identifier. Returns the report of the last adapter that passed,
// nullopt when none did.
std::optional<InstallReport> runInitialisers(std::span<const AdapterEntry> table,
                                             bool (*gate)(const char* bundleId));

// Runs the adapter table with the client bridge's gate, once per process:
// later calls do nothing, since hooking a method twice would make its hook
// call itself.
void runAdapterInitialisers();

// The report of the adapter that installed itself in this process, or
// nullptr when none did (or the table has not run).
const InstallReport* installReport();

}  // namespace adapters

// The same report as text (InstallReport::text()), for tools that load the
// product as a library; nullptr when no adapter installed itself.
extern "C" const char* OndeckInstallReport(void);
