// Notices when an app that sent has gone: the bus connection that sent its
// next-track messages has left the bus (the bus's NameOwnerChanged for that
// connection's unique name, with no new owner).
//
//   receiver::AppWatcher watcher({.gone = [](const std::string& app) { ... }});
//   std::string why;
//   if (!watcher.start(&why)) ...;
//
// The watcher has a connection of its own to the session bus, on which it
// sees the apps' next-track messages a second time, for their senders and
// "app" only (the receiver's own transport does not say who sent). It
// remembers the sender of at most kMaxApps apps, the ones heard from last.
// An app whose messages came from several processes (a test tool, a second
// copy) has gone when the last of them has.
//
// Threading: `gone` runs on the watcher's own thread, which the destructor
// ends; call no member from it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "error/result.h"

namespace receiver {

class AppWatcher {
 public:
  // Apps whose senders are remembered, at most.
  static constexpr size_t kMaxApps = 256;

  struct Options {
    std::function<void(const std::string& app)> gone;
  };

  explicit AppWatcher(Options options);
  ~AppWatcher();
  AppWatcher(const AppWatcher&) = delete;
  AppWatcher& operator=(const AppWatcher&) = delete;

  // Connects to the session bus and starts watching, or says why it cannot.
  platform::Result<void> start();

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace receiver
