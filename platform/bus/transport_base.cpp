/*
 * Prints a report with its prefix and newline in one fprintf call.
 */
#include "bus/transport_base.h"

#include <cstdio>

namespace bus {

void report(const std::string& text) {
  fprintf(stderr, "platform bus: %s\n", text.c_str());
}

}  // namespace bus
