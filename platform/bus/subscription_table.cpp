#include "bus/subscription_table.h"

#include "bus/user_info_reader.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <exception>
#include <vector>

namespace bus {

uint64_t SubscriptionTable::add(Kind kind, std::optional<std::string> name, Handler handler,
                                UserInfoForm form) {
  std::lock_guard lock(mutex_);
  auto sub = std::make_shared<Subscription>();
  sub->id = nextId_++;
  sub->key = SubscriptionKey{kind, std::move(name)};
  sub->handler = std::move(handler);
  sub->form = form;
  // Ids only grow, so the inner map, ordered by id, iterates in subscription order.
  byKey_[sub->key].emplace(sub->id, sub);
  byId_.emplace(sub->id, sub);
  return sub->id;
}

std::optional<SubscriptionKey> SubscriptionTable::remove(uint64_t id) {
  SubscriptionPtr sub;
  {
    std::lock_guard lock(mutex_);
    auto it = byId_.find(id);
    if (it == byId_.end()) return std::nullopt;
    sub = it->second;
    byId_.erase(it);
    auto keyIt = byKey_.find(sub->key);
    keyIt->second.erase(id);
    if (keyIt->second.empty()) byKey_.erase(keyIt);
  }
  // Outside the lock: a running handler may need it to finish. When the
  // handler still runs (removed from inside a call), delivery drops it
  // once the call ends.
  if (sub->guard.close()) dropHandler(*sub);
  return sub->key;
}

void SubscriptionTable::deliver(Message& message) {
  // Handlers run one message at a time: on the delivery thread only, once it is named.
  assert(deliveryThread_.load() == std::thread::id() || onDeliveryThread());
  std::vector<SubscriptionPtr> targets;
  {
    std::lock_guard lock(mutex_);
    auto named = byKey_.find(SubscriptionKeyRef{message.kind, &message.name});
    auto all = byKey_.find(SubscriptionKeyRef{message.kind, nullptr});
    if (named != byKey_.end()) {
      for (auto& [id, sub] : named->second) targets.push_back(sub);
    }
    if (all != byKey_.end()) {
      for (auto& [id, sub] : all->second) targets.push_back(sub);
    }
    if (named != byKey_.end() && all != byKey_.end()) {
      std::sort(targets.begin(), targets.end(),
                [](const SubscriptionPtr& a, const SubscriptionPtr& b) { return a->id < b->id; });
    }
  }
  for (const SubscriptionPtr& sub : targets) {
    if (sub->form == UserInfoForm::Dict && message.received) {
      plist::Dict userInfo;
      if (!readUserInfo(message.received, userInfo)) return;  // malformed: dropped
      message.userInfo = std::move(userInfo);
      message.received = Received();
    }
    // Skipped once removed, by an earlier handler of this message too.
    sub->guard.call([&] {
      try {
        if (sub->handler) sub->handler(message);
      } catch (const std::exception& e) {
        fprintf(stderr, "platform bus: a handler of '%s' threw (%s); delivery goes on\n",
                message.name.c_str(), e.what());
      } catch (...) {
        fprintf(stderr, "platform bus: a handler of '%s' threw; delivery goes on\n",
                message.name.c_str());
      }
    });
    if (sub->guard.closed()) dropHandler(*sub);
  }
}

void SubscriptionTable::dropHandler(Subscription& sub) {
  Handler dead;  // destroyed after the lock is released
  std::lock_guard lock(mutex_);
  dead = std::move(sub.handler);
}

bool SubscriptionTable::observes(Kind kind, const std::string& name) const {
  std::lock_guard lock(mutex_);
  return byKey_.contains(SubscriptionKeyRef{kind, &name}) ||
         byKey_.contains(SubscriptionKeyRef{kind, nullptr});
}

void SubscriptionTable::setDeliveryThread(std::thread::id thread) {
  deliveryThread_ = thread;
}

bool SubscriptionTable::onDeliveryThread() const {
  return deliveryThread_.load() == std::this_thread::get_id();
}

}  // namespace bus
