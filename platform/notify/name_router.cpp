// Observers grouped by name over one transport subscription per name.
#include "notify/name_router.h"

#include <cstdio>
#include <exception>

#include "bus/call_guard.h"
#include "objc/exception.h"

namespace notifications {

NameRouter& NameRouter::darwin() {
  // Never destroyed: observers may be removed during exit.
  static NameRouter* const r = new NameRouter(bus::Kind::Darwin, bus::Transport::shared());
  return *r;
}

NameRouter& NameRouter::distributed() {
  // Its observers are the distributed center's, which reads a received user
  // info straight into Foundation objects.
  static NameRouter* const r =
      new NameRouter(bus::Kind::Distributed, bus::Transport::shared(), bus::UserInfoForm::Received);
  return *r;
}

NameRouter::NameRouter(bus::Kind kind, bus::Transport& transport, bus::UserInfoForm form)
    : kind_(kind), transport_(transport), form_(form) {}

NameRouter::~NameRouter() {
  std::map<std::optional<std::string>, Name> names;
  {
    std::lock_guard lock(mutex_);
    names.swap(names_);
  }
  // Their subscriptions end here, outside the lock.
}

uint64_t NameRouter::add(std::optional<std::string> name, Observer observer) {
  std::lock_guard lock(mutex_);
  uint64_t id = nextId_++;
  auto [it, fresh] = names_.try_emplace(name);
  if (fresh) {
    // Subscribing under the lock keeps one subscription per name; the
    // transport never calls a handler while it holds its own lock. The
    // handler carries its generation, so a subscription being given up
    // does not deliver to the observers of a newer one for the same name.
    uint64_t generation = nextId_++;
    it->second.generation = generation;
    it->second.subscription = transport_.subscribe(
        kind_, name,
        [this, name, generation](const bus::Message& m) { deliver(name, generation, m); }, form_);
  }
  it->second.entries.push_back(std::make_shared<const Entry>(
      Entry{id, std::move(observer), std::make_shared<bus::CallGuard>()}));
  byId_.emplace(id, std::move(name));
  return id;
}

void NameRouter::remove(uint64_t id) {
  std::shared_ptr<bus::CallGuard> guard;
  bus::Subscription ending;  // ended outside the lock
  {
    std::lock_guard lock(mutex_);
    auto byId = byId_.find(id);
    if (byId == byId_.end()) return;
    auto name = names_.find(byId->second);
    byId_.erase(byId);
    auto& entries = name->second.entries;
    for (auto e = entries.begin(); e != entries.end(); ++e) {
      if ((*e)->id == id) {
        guard = (*e)->guard;
        entries.erase(e);
        break;
      }
    }
    if (entries.empty()) {
      ending = std::move(name->second.subscription);
      names_.erase(name);
    }
  }
  // Outside the lock: a running observer may need it to finish.
  if (guard) guard->close();
  ending.reset();
}

size_t NameRouter::subscriptionCount() {
  std::lock_guard lock(mutex_);
  return names_.size();
}

void NameRouter::deliver(const std::optional<std::string>& name, uint64_t generation,
                         const bus::Message& message) {
  // Shared, not copied: a post costs no copy of the observers' functions.
  std::vector<std::shared_ptr<const Entry>> entries;
  {
    std::lock_guard lock(mutex_);
    auto it = names_.find(name);
    if (it == names_.end() || it->second.generation != generation) return;
    entries = it->second.entries;
  }
  for (const auto& e : entries) {
    e->guard->call([&] {
      try {
        e->observer(message);
      } catch (...) {
        reportEscapedException(("an observer of '" + message.name + "' raised").c_str());
      }
    });
  }
}

void reportEscapedException(const char* what) {
  try {
    throw;
  } catch (const ObjCException& e) {
    std::fprintf(stderr, "%s %s: %s\n", what, e.name().c_str(), e.reason().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s an unknown exception\n", what);
  }
}

}  // namespace notifications
