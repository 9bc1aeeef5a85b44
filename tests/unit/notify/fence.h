// Waits until every notification posted before it has been handled on the
// main queue: the transport delivers in order and the main queue runs in
// order, so once a notification posted last has been handled there,
// whatever the earlier ones caused on the main queue has happened.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "dispatch/dispatch.h"
#include "notify/notify.h"

namespace notify_test {

inline std::string uniqueName(const std::string& base) {
  static std::atomic<int> n{0};
  return "test." + base + "." + std::to_string(n.fetch_add(1));
}

// Returns false if the fence was not reached before the deadline.
inline bool mainQueueFence() {
  std::string name = uniqueName("fence");
  bool reached = false;
  int token = 0;
  notify_register_dispatch(name.c_str(), &token, dispatch_get_main_queue(),
                           std::function<void(int)>([&](int) { reached = true; }));
  notify_post(name.c_str());
  bool ok = dispatch_main_run_until([&] { return reached; }, std::chrono::seconds(10));
  notify_cancel(token);
  return ok;
}

}  // namespace notify_test
