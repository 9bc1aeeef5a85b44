// Observers of bus notifications of one kind, grouped by name: every name
// observed in the process holds one transport subscription, taken with its
// first observer and given up with its last.
//
//   NameRouter& r = NameRouter::darwin();
//   uint64_t id = r.add("some.name", [](const bus::Message& m) { ... });
//   r.remove(id);   // once it returns, that observer is not called again
//
// Observers run on the transport's delivery thread, one message at a time,
// in the order they were added. An observer may add and remove observers,
// itself included. An exception that escapes an observer is reported on
// standard error and delivery goes on to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bus/transport.h"

namespace bus {
class CallGuard;
}

namespace notifications {

class NameRouter {
 public:
  using Observer = std::function<void(const bus::Message&)>;

  // The routers of the process's shared transport.
  static NameRouter& darwin();
  static NameRouter& distributed();

  // Observers get the user info in the form given (see bus::UserInfoForm).
  NameRouter(bus::Kind kind, bus::Transport& transport,
             bus::UserInfoForm form = bus::UserInfoForm::Dict);
  ~NameRouter();
  NameRouter(const NameRouter&) = delete;
  NameRouter& operator=(const NameRouter&) = delete;

  // Observes one name, or every name (nullopt). In force for every post made
  // after it returns.
  uint64_t add(std::optional<std::string> name, Observer observer);
  // Ends an observer. Unknown ids are ignored.
  void remove(uint64_t id);
  // Transport subscriptions held now (one per observed name).
  size_t subscriptionCount();
  bus::Transport& transport() { return transport_; }

 private:
  struct Entry {
    uint64_t id;                            // the observer's id
    Observer observer;                      // what it runs
    std::shared_ptr<bus::CallGuard> guard;  // closed on removal
  };
  struct Name {
    bus::Subscription subscription;  // the transport subscription for this name
    uint64_t generation = 0;         // tells this subscription from earlier ones of the name
    std::vector<std::shared_ptr<const Entry>> entries;  // in the order they were added
  };
  void deliver(const std::optional<std::string>& name, uint64_t generation,
               const bus::Message& message);

  bus::Kind kind_;
  bus::Transport& transport_;
  bus::UserInfoForm form_;
  std::mutex mutex_;                                     // guards the members below
  std::map<std::optional<std::string>, Name> names_;     // observed names
  std::map<uint64_t, std::optional<std::string>> byId_;  // observer id -> its name
  uint64_t nextId_ = 1;
};

// Writes "<what>: <the exception's text>" on standard error.
void reportEscapedException(const char* what);

}  // namespace notifications
