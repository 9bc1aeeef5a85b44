// Calls over D-Bus that read their own replies (see dbus_transport.h).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>

#include "bus/dbus_transport.h"
#include "bus/message_codec.h"

namespace bus {
namespace {

using Clock = std::chrono::steady_clock;

// A reading call leaves at most this many messages for the delivery thread;
// then it waits for the thread to take them, as the socket would fill up
// behind a delivery thread that is slow to read.
constexpr size_t kInboxLimit = 4096;

}  // namespace

std::optional<Message> DBusTransport::call(const Message& request, const std::string& replyName,
                                           std::chrono::milliseconds bound) {
  const bool bounded = bound.count() > 0;
  const Clock::time_point deadline = bounded ? Clock::now() + bound : Clock::time_point::max();
  const SubscriptionKey key{request.kind, replyName};
  Waiter waiter;
  objc::HeldLock lock(mutex_);
  if (!bus_) return std::nullopt;
  if (!waiters_.emplace(key, &waiter).second) {
    // Another call waits for a reply of this very name: this one takes the
    // general way, beside it.
    lock.unlock();
    return Transport::call(request, replyName, bound);
  }
  // The delivery thread stops watching the socket before the call goes out,
  // so that a quick reply does not wake it too.
  watchBus();
  addMatchUser(key);
  send(request);
  while (!waiter.reply && !waiter.lost && Clock::now() < deadline) {
    if (!reader_) reader_ = &waiter;
    if (reader_ == &waiter) {
      readFor(lock, waiter, deadline);
    } else if (bounded) {
      lock.wait_until(waiter.cv, deadline);
    } else {
      lock.wait(waiter.cv);
    }
  }
  // Leaving: an unanswered call stops observing its reply name, and another
  // waiting call, if any, reads on; the last one hands the socket back.
  auto mine = waiters_.find(key);
  if (mine != waiters_.end() && mine->second == &waiter) waiters_.erase(mine);
  if (reader_ == &waiter) {
    reader_ = waiters_.empty() ? nullptr : waiters_.begin()->second;
    if (reader_) reader_->cv.notify_one();
  }
  if (!reader_ && waiters_.empty()) {
    // The delivery thread watches the socket again, which tells it of
    // whatever the socket holds; what sd-bus has read already it learns of
    // here.
    watchBus();
    if (bus_ && busTimeoutMs() == 0) wakeDeliveryThread();
  }
  removeMatchUser(key);
  return std::move(waiter.reply);
}

void DBusTransport::readFor(objc::HeldLock& lock, Waiter& waiter, Clock::time_point deadline) {
  assert(mutex_.heldHere());
  if (!bus_ || waiter.lost) return;
  if (inbox_.size() >= kInboxLimit) {
    // Woken when the delivery thread has taken them.
    lock.wait_until(waiter.cv, deadline);
    return;
  }
  // Waits before reading: a reply is seldom there the moment its call goes
  // out, and a read that finds nothing costs a system call of its own.
  // What sd-bus has read already makes its timeout zero.
  Clock::time_point now = Clock::now();
  if (now >= deadline) return;
  int timeoutMs = -1;
  if (deadline != Clock::time_point::max()) {
    timeoutMs =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
  }
  if (int busMs = busTimeoutMs(); busMs >= 0) {
    timeoutMs = timeoutMs < 0 ? busMs : std::min(timeoutMs, busMs);
  }
  pollfd fds[2] = {
      {sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0},
      {readerWakeFd_, POLLIN, 0}};
  lock.unlock();
  int polled = poll(fds, 2, timeoutMs);
  if (polled > 0 && (fds[1].revents & POLLIN)) {
    uint64_t count;
    ssize_t n = read(readerWakeFd_, &count, sizeof count);
    (void)n;
  }
  lock.lock();
  // The connection may have been lost meanwhile, and another one opened.
  if (waiter.lost) return;

  const bool hadInbox = !inbox_.empty();
  while (bus_ && !waiter.reply && inbox_.size() < kInboxLimit) {
    int r = readOne();
    if (r < 0) return;
    if (r == 0) break;
  }
  if (!hadInbox && !inbox_.empty()) wakeDeliveryThread();
}

int DBusTransport::readOne() {
  assert(mutex_.heldHere());
  sd_bus_message* read = nullptr;
  int r = sd_bus_process(bus_.get(), &read);
  if (r < 0) {
    lose("reading", r);
    return r;
  }
  if (MessagePtr m{read}) {
    if (auto decoded = decodeMessage(m.get())) take(std::move(*decoded));
  }
  return r;
}

}  // namespace bus
