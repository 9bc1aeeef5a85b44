// The table of adapters: one entry per supported app, in the order in which
// the initialisers run at load.
//
//   runAdapterInitialisers();   // the product's load-time entry, or a test
//                               // once its host stand-in registered its classes
//
// An initialiser is the gate (shouldInitClient with the entry's bundle
// identifier) followed, when the gate says yes, by the adapter's install
// function: handler registration, then its hooks, methods and properties.
// Since the bundle identifiers differ, at most one adapter passes in a
// process. Threading: runs on the calling (loading) thread.
#pragma once

#include <span>

namespace adapters {

struct AdapterEntry {
  const char* app;               // the app's name
  const char* bundleIdentifier;  // its host bundle identifier
  void (*install)();             // its adapter after the gate; null while not built
};

// The fifteen entries, in load order.
std::span<const AdapterEntry> adapterTable();

// Runs every built entry's initialiser of `table`, in order; `gate` decides
// per bundle identifier.
void runInitialisers(std::span<const AdapterEntry> table, bool (*gate)(const char* bundleId));

// Runs the adapter table with the client bridge's gate, once per process:
// later calls do nothing, since hooking a method twice would make its hook
// call itself.
void runAdapterInitialisers();

}  // namespace adapters
