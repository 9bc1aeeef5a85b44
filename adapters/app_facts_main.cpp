// Writes the registry's facts about the served apps, as the receiver reads
// them, to the file named by its argument:
//
//   ondeck-app-facts build/generated/adapters/app_facts.def
//
// One row per served app of adapters/apps.def, in load order, with what its
// adapter's table says: whether a pair of its handlers has a skip action.
//
//   ONDECK_SERVED_APP(id, display name, bundle identifier, takes skips)
//
// Runs at build time; nothing is installed or hooked.
#include <cstdio>
#include <fstream>
#include <string>

#include "adapters/table.h"

namespace {

// A C string literal of text.
std::string quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ondeck-app-facts OUTPUT\n");
    return 2;
  }
  std::string text =
      "// Made at build time from adapters/apps.def and the adapters' tables\n"
      "// (ondeck-app-facts); edit those instead.\n"
      "//\n"
      "//   ONDECK_SERVED_APP(id, display name, bundle identifier, takes skips)\n";
  for (const adapters::AdapterEntry& entry : adapters::adapterTable()) {
    if (!entry.steps) continue;  // not served: it sends nothing
    text += std::string("ONDECK_SERVED_APP(") + entry.id + ", " + quoted(entry.app) + ", " +
            quoted(entry.bundleIdentifier) + ", " +
            (adapters::takesSkips(entry.steps()) ? "true" : "false") + ")\n";
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "ondeck-app-facts: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
