#include "tools/ondeck/interruption.h"

#include <signal.h>

#include <atomic>

namespace demo {
namespace {

std::atomic<bool> gInterrupted{false};

void onSignal(int) {
  gInterrupted = true;
}

}  // namespace

bool interrupted() {
  return gInterrupted.load();
}

void installSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a child that went away shows up as a failed write
}

}  // namespace demo
