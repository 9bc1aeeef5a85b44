// Ctrl-C in the demo: SIGINT or SIGTERM only marks the demo as interrupted;
// its waits notice and it stops every program it started itself.
//
//   demo::installSignalHandlers();
//   options.interrupted = demo::interrupted;   // reads give up once Ctrl-C came
#pragma once

namespace demo {

// Whether SIGINT or SIGTERM has reached the demo (after installSignalHandlers()).
bool interrupted();
void installSignalHandlers();

}  // namespace demo
