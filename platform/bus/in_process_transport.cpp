/*
 * Delivers messages inside the process on one thread of its own. Posting checks a message, copies
 * it into a queue under the mutex and wakes the loop in run(), which hands messages one at a time,
 * in posting order, to the subscription table. Once stopping_ is set, new posts are dropped and
 * the loop ends.
 */
#include "bus/in_process_transport.h"

#include <chrono>
#include <cstdio>

#include "bus/message_check.h"
#include "bus/user_info_source.h"

namespace bus {

InProcessTransport::InProcessTransport() {
  // thread_ is declared last, so the queue, mutex and condition variables already exist when run()
  // starts using them.
  thread_ = std::thread([this] { run(); });
  table_.setDeliveryThread(thread_.get_id());
}

InProcessTransport::~InProcessTransport() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void InProcessTransport::post(const Message& message) {
  if (platform::Result<void> carriable = checkCarriable(message); !carriable) {
    report("not posting '" + message.name + "': " + carriable.error().reason);
    return;
  }
  postChecked(message);
}

void InProcessTransport::postChecked(const Message& message) {
  Message copy = message;
  // The source is turned into a dictionary on the posting thread, before the lock is taken, so the
  // queued copy no longer needs it.
  if (copy.userInfoSource) {
    copy.userInfo = copy.userInfoSource->toDict();
    copy.userInfoSource = nullptr;
  }
  if (copy.kind == Kind::Darwin) {
    // A Darwin notification carries its name only.
    copy.object.clear();
    copy.userInfo.clear();
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(copy));
  }
  wake_.notify_one();
}

uint64_t InProcessTransport::add(Kind kind, std::optional<std::string> name, Handler handler,
                                 UserInfoForm form) {
  return table_.add(kind, std::move(name), std::move(handler), form);
}

void InProcessTransport::unsubscribe(uint64_t subscription) {
  table_.remove(subscription);
}

void InProcessTransport::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Tested before the queue, so messages still waiting at a stop are not delivered.
    if (stopping_) break;
    Message message = std::move(queue_.front());
    queue_.pop_front();
    // Released during delivery so that a handler may itself post, which takes this mutex.
    lock.unlock();
    table_.deliver(message);
    lock.lock();
  }
  finished_ = true;
  finishedCv_.notify_all();
}

void InProcessTransport::shutdown() {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  stopping_ = true;
  wake_.notify_all();
  // A handler that calls this is on the delivery thread, which cannot wait for itself; the loop
  // ends after the handler returns.
  if (table_.onDeliveryThread()) return;
  // A handler that never returns must not hang the process's exit.
  if (finishedCv_.wait_for(lock, std::chrono::seconds(2), [&] { return finished_; })) {
    lock.unlock();
    if (thread_.joinable()) thread_.join();
  } else {
    report("a handler is still running at exit; leaving it");
    lock.unlock();
    thread_.detach();
  }
}

}  // namespace bus
