#include "bus/dbus_transport.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bus/message_codec.h"
#include "bus/user_info_reader.h"

namespace bus {
namespace {

constexpr const char* kDaemon = "org.freedesktop.DBus";
constexpr const char* kDaemonPath = "/org/freedesktop/DBus";
// How long opening the connection may take before the bus counts as unreachable.
constexpr auto kConnectDeadline = std::chrono::seconds(5);
// The wait before the first attempt to reconnect, doubled after each failed
// one up to the last.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLastRetry{5000};
// At most this many steps (messages read, writes) are taken per turn, so
// posting threads get the lock between turns.
constexpr int kBatch = 64;
// A poll that returns within this many microseconds found a message waiting
// rather than waited for one.
constexpr uint64_t kQuickPollUsec = 10;

// The address without its servers' guids: a daemon started again at the
// same socket is another server, with a guid of its own, and is the one to
// reconnect to.
std::string withoutGuid(const std::string& address) {
  std::string out;
  size_t start = 0;
  while (start <= address.size()) {
    size_t end = address.find(';', start);
    if (end == std::string::npos) end = address.size();
    std::string entry = address.substr(start, end - start);
    size_t colon = entry.find(':');
    std::string kept = colon == std::string::npos ? entry : entry.substr(0, colon + 1);
    size_t at = colon == std::string::npos ? entry.size() : colon + 1;
    bool first = true;
    while (at < entry.size()) {
      size_t comma = entry.find(',', at);
      if (comma == std::string::npos) comma = entry.size();
      std::string pair = entry.substr(at, comma - at);
      if (!pair.starts_with("guid=")) {
        if (!first) kept += ',';
        kept += pair;
        first = false;
      }
      at = comma + 1;
    }
    if (!out.empty()) out += ';';
    out += kept;
    start = end + 1;
  }
  return out;
}

uint64_t nowUsec() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

}  // namespace

DBusTransport::DBusTransport(const std::string& address)
    : address_(address), retryDelay_(kFirstRetry), retryAt_(std::chrono::steady_clock::now()) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  readerWakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  epoll_event wake{EPOLLIN, {.fd = wakeFd_}};
  if (wakeFd_ < 0 || readerWakeFd_ < 0 || epollFd_ < 0 ||
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) < 0) {
    report(platform::Error::fromErrno(errno, "cannot make an eventfd or epoll").reason +
           "; delivering nothing");
    return;
  }
  if (platform::Result<BusPtr> opened = open(address_)) {
    bus_ = std::move(*opened);
  } else {
    report("cannot reach the bus at '" + address_ + "' (" + opened.error().reason +
           "); trying again");
    retryAt_ += retryDelay_;
  }
  thread_ = std::thread([this] { run(); });
  table_.setDeliveryThread(thread_.get_id());
}

platform::Result<BusPtr> DBusTransport::open(const std::string& address) const {
  sd_bus* made = nullptr;
  int r = sd_bus_new(&made);
  if (r < 0) return platform::Error::fromErrno(r);
  BusPtr owned(made);
  sd_bus* bus = owned.get();
  r = sd_bus_set_address(bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  // Wait, for a bounded time, until the daemon has said hello.
  uint64_t end =
      nowUsec() + std::chrono::duration_cast<std::chrono::microseconds>(kConnectDeadline).count();
  while (r >= 0 && sd_bus_is_ready(bus) <= 0) {
    r = sd_bus_process(bus, nullptr);
    if (r > 0) continue;
    uint64_t now = nowUsec();
    if (r >= 0 && now >= end) r = -ETIMEDOUT;
    if (r >= 0) r = sd_bus_wait(bus, end - now);
  }
  if (r < 0) return platform::Error::fromErrno(r);
  return owned;
}

void DBusTransport::reconnect() {
  // Opened without the lock: posts go on (and are dropped) meanwhile.
  platform::Result<BusPtr> bus = open(withoutGuid(address_));
  std::lock_guard lock(mutex_);
  if (!bus) {
    retryDelay_ = std::min(retryDelay_ * 2, kLastRetry);
    retryAt_ = std::chrono::steady_clock::now() + retryDelay_;
    return;
  }
  if (stopping_) return;  // closed as it goes
  bus_ = std::move(*bus);
  retryDelay_ = kFirstRetry;
  watchBus();
  for (const auto& [key, use] : matchUsers_) sendMatchChange("AddMatch", use.rule);
  if (bus_) report("connected to the bus at '" + address_ + "' again");
}

DBusTransport::~DBusTransport() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wakeDeliveryThread();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  if (bus_) {
    flushWithDeadline(std::chrono::seconds(2));
    bus_.reset();
  }
  if (wakeFd_ >= 0) close(wakeFd_);
  if (readerWakeFd_ >= 0) close(readerWakeFd_);
  if (epollFd_ >= 0) close(epollFd_);
}

bool DBusTransport::connected() const {
  std::lock_guard lock(mutex_);
  return bus_ != nullptr;
}

void DBusTransport::post(const Message& message) {
  if (platform::Result<void> carriable = checkCarriable(message); !carriable) {
    report("not posting '" + message.name + "': " + carriable.error().reason);
    return;
  }
  postChecked(message);
}

void DBusTransport::postChecked(const Message& message) {
  std::lock_guard lock(mutex_);
  send(message);
}

void DBusTransport::send(const Message& message) {
  assert(mutex_.heldHere());
  if (!bus_) return;
  platform::Result<MessagePtr> m = encodeCheckedMessage(bus_.get(), message);
  if (!m) {
    report("not posting '" + message.name + "': " + m.error().reason);
    return;
  }
  int r = sd_bus_send(bus_.get(), m->get(), nullptr);
  if (r == -ENOBUFS) {
    // The outgoing queue is full (the daemon is not reading): this message
    // is lost, the connection is not.
    report("not posting '" + message.name + "': the outgoing queue is full");
    wakeIfWriting();
    return;
  }
  if (r < 0) {
    lose("posting", r);
    return;
  }
  wakeIfWriting();
}

uint64_t DBusTransport::add(Kind kind, std::optional<std::string> name, Handler handler,
                            UserInfoForm form) {
  SubscriptionKey key{kind, name};
  std::lock_guard lock(mutex_);
  uint64_t id = table_.add(kind, std::move(name), std::move(handler), form);
  addMatchUser(key);
  return id;
}

void DBusTransport::addMatchUser(const SubscriptionKey& key) {
  assert(mutex_.heldHere());
  MatchUse& use = matchUsers_[key];
  if (++use.users > 1) return;
  use.rule = matchRule(key.kind, key.name);
  sendMatchChange("AddMatch", use.rule);
}

void DBusTransport::removeMatchUser(const SubscriptionKey& key) {
  assert(mutex_.heldHere());
  auto it = matchUsers_.find(key);
  if (it == matchUsers_.end()) return;
  if (--it->second.users == 0) {
    sendMatchChange("RemoveMatch", it->second.rule);
    matchUsers_.erase(it);
  }
}

void DBusTransport::unsubscribe(uint64_t subscription) {
  // Waiting for a running handler happens without the connection's lock,
  // which that handler may need.
  std::optional<SubscriptionKey> key = table_.remove(subscription);
  if (!key) return;
  std::lock_guard lock(mutex_);
  removeMatchUser(*key);
}

// Sends AddMatch or RemoveMatch without waiting for the daemon's answer:
// the daemon handles a connection's messages in order, so the rule is in
// force for whatever this connection sends next, and the round trip would
// double the cost of a call that observes its own reply name.
void DBusTransport::sendMatchChange(const char* method, const std::string& rule) {
  assert(mutex_.heldHere());
  if (!bus_) return;
  sd_bus_message* made = nullptr;
  int r = sd_bus_message_new_method_call(bus_.get(), &made, kDaemon, kDaemonPath, kDaemon, method);
  MessagePtr m(made);
  if (r >= 0) r = appendString(m.get(), rule);
  if (r >= 0) r = sd_bus_message_set_expect_reply(m.get(), 0);
  if (r >= 0) r = sd_bus_send(bus_.get(), m.get(), nullptr);
  if (r == -ENOBUFS) {
    report(std::string(method) + " '" + rule + "' not sent: the outgoing queue is full");
    wakeIfWriting();
    return;
  }
  if (r < 0) {
    lose(method, r);
    return;
  }
  wakeIfWriting();
}

int DBusTransport::busTimeoutMs() const {
  assert(mutex_.heldHere());
  uint64_t until = 0;
  if (sd_bus_get_timeout(bus_.get(), &until) < 0 || until == UINT64_MAX) return -1;
  uint64_t now = nowUsec();
  return until <= now ? 0 : static_cast<int>((until - now + 999) / 1000);
}

void DBusTransport::wakeDeliveryThread() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  ssize_t n = write(wakeFd_, &one, sizeof one);
  (void)n;  // a full counter already wakes it
}

// A message that did not fit in the socket waits in the connection's queue;
// the delivery thread must then watch for the socket becoming writable.
void DBusTransport::wakeIfWriting() {
  assert(mutex_.heldHere());
  if (!(sd_bus_get_events(bus_.get()) & POLLOUT)) return;
  wakeDeliveryThread();
  // A reading call watches the socket in its place.
  wakeReader();
}

void DBusTransport::wakeReader() {
  assert(mutex_.heldHere());
  if (!reader_) return;
  uint64_t one = 1;
  ssize_t n = write(readerWakeFd_, &one, sizeof one);
  (void)n;
}

void DBusTransport::lose(const char* what, int error) {
  assert(mutex_.heldHere());
  report("lost the bus connection (" + platform::Error::fromErrno(error, what).reason +
         "); reconnecting");
  // Unwatched before it closes: a socket opened later may get its number.
  if (watchedFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, watchedFd_, nullptr);
  watchedFd_ = -1;
  bus_.reset();
  retryDelay_ = kFirstRetry;
  retryAt_ = std::chrono::steady_clock::now() + retryDelay_;
  wakeDeliveryThread();
  // Waiting calls end: their replies cannot come over this connection.
  for (auto& [key, waiter] : waiters_) {
    waiter->lost = true;
    waiter->cv.notify_one();
  }
  wakeReader();
}

void DBusTransport::take(Message&& message) {
  assert(mutex_.heldHere());
  auto waiting = waiters_.empty() ? waiters_.end()
                                  : waiters_.find(SubscriptionKeyRef{message.kind, &message.name});
  if (waiting == waiters_.end()) {
    inbox_.push_back(std::move(message));
    return;
  }
  if (message.received) {
    // The reply is read on the caller's thread: its user info is decoded
    // here, while its signal is still held. One that does not decode goes to
    // nobody, as with every other message.
    if (!readUserInfo(message.received, message.userInfo)) return;
    message.received = Received();
  }
  Waiter* waiter = waiting->second;
  waiters_.erase(waiting);
  if (table_.observes(message.kind, message.name)) inbox_.push_back(message);
  waiter->reply = std::move(message);
  if (waiter != reader_) waiter->cv.notify_one();
}

void DBusTransport::watchBus() {
  assert(mutex_.heldHere());
  int fd = bus_ && !reader_ && waiters_.empty() ? sd_bus_get_fd(bus_.get()) : -1;
  uint32_t events = 0;
  if (fd >= 0) {
    int wanted = sd_bus_get_events(bus_.get());
    if (wanted & POLLIN) events |= EPOLLIN;
    if (wanted & POLLOUT) events |= EPOLLOUT;
  }
  if (fd == watchedFd_ && events == watchedEvents_) return;
  if (watchedFd_ >= 0 && fd != watchedFd_) epoll_ctl(epollFd_, EPOLL_CTL_DEL, watchedFd_, nullptr);
  if (fd >= 0) {
    epoll_event e{events, {.fd = fd}};
    if (epoll_ctl(epollFd_, fd == watchedFd_ ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &e) < 0) {
      // A socket that reuses the number of one that closed unwatched.
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &e);
    }
  }
  watchedFd_ = fd;
  watchedEvents_ = events;
}

void DBusTransport::run() {
  // Messages are moved, never copied, on their way to delivery: a copy does
  // not keep its signal.
  static_assert(std::is_nothrow_move_constructible_v<Message>);
  std::vector<Message> batch;
  // The signals whose user info the batch may still read: sd-bus objects
  // are let go under the lock, as sd-bus is not thread-safe.
  std::vector<MessagePtr> held;
  bool draining = true;  // whether a turn reads on after its first message
  for (;;) {
    batch.clear();
    bool more = false;
    int timeoutMs = -1;
    bool disconnected = false;
    {
      std::lock_guard lock(mutex_);
      held.clear();
      if (stopping_) break;
      disconnected = !bus_;
      if (disconnected) {
        auto wait = retryAt_ - std::chrono::steady_clock::now();
        timeoutMs =
            wait <= wait.zero()
                ? 0
                : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
      }
      // While calls wait, one of them reads, and leaves the rest in the inbox.
      const bool reading = bus_ && !reader_ && waiters_.empty();
      if (reading) {
        for (int i = 0; i < kBatch; ++i) {
          sd_bus_message* read = nullptr;
          int r = sd_bus_process(bus_.get(), &read);
          if (r < 0) {
            lose("reading", r);
            break;
          }
          more = r > 0;
          if (MessagePtr m{read}) {
            std::optional<Message> decoded = decodeMessageDeferred(m.get());
            if (decoded && decoded->received) held.push_back(std::move(m));
            if (decoded) {
              take(std::move(*decoded));
              // While messages come one at a time, the poll below tells
              // whether another one waits: asking sd-bus again would cost a
              // read that finds the socket empty. (Other messages, such as
              // the one sd-bus makes when the connection closes, are read on.)
              if (!draining) more = false;
            }
          }
          // Read on until the socket is empty before delivering: a handler
          // often wakes a thread that posts at once, and that post must not
          // find the connection's lock still taken by this thread.
          if (!more) break;
        }
      }
      batch.assign(std::make_move_iterator(inbox_.begin()), std::make_move_iterator(inbox_.end()));
      inbox_.clear();
      // A reading call may wait for room in the inbox.
      if (reader_ && !batch.empty()) reader_->cv.notify_one();
      if (bus_ && !more) {
        watchBus();
        if (reading) timeoutMs = busTimeoutMs();
      }
    }
    for (Message& message : batch) table_.deliver(message);
    if (more) continue;
    if (disconnected && timeoutMs == 0) {
      reconnect();
      continue;
    }
    epoll_event ready[2];
    uint64_t pollStart = nowUsec();
    int r = epoll_wait(epollFd_, ready, 2, timeoutMs);
    // A wait that did not wait means messages come faster than they are
    // handled: the next turn reads until the socket is empty.
    draining = nowUsec() - pollStart < kQuickPollUsec;
    for (int i = 0; i < r; ++i) {
      if (ready[i].data.fd != wakeFd_) continue;
      uint64_t count;
      ssize_t n = read(wakeFd_, &count, sizeof count);
      (void)n;
    }
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedCv_.notify_all();
}

// Writes what waits in the connection's queue, for at most the deadline.
void DBusTransport::flushWithDeadline(std::chrono::milliseconds deadline) {
  assert(mutex_.heldHere());
  uint64_t end =
      nowUsec() + std::chrono::duration_cast<std::chrono::microseconds>(deadline).count();
  while (bus_ && (sd_bus_get_events(bus_.get()) & POLLOUT)) {
    int r = sd_bus_process(bus_.get(), nullptr);
    if (r < 0) return;
    if (r > 0) continue;
    uint64_t now = nowUsec();
    if (now >= end) return;
    pollfd p{sd_bus_get_fd(bus_.get()), POLLOUT, 0};
    poll(&p, 1, static_cast<int>((end - now + 999) / 1000));
  }
}

void DBusTransport::shutdown() {
  objc::HeldLock lock(mutex_);
  if (!stopping_) {
    stopping_ = true;
    wakeDeliveryThread();
    if (thread_.joinable() && !table_.onDeliveryThread()) {
      // A handler that never returns must not hang the process's exit.
      if (lock.wait_for(finishedCv_, std::chrono::seconds(2), [&] { return finished_; })) {
        lock.unlock();
        thread_.join();
        lock.lock();
      } else {
        report("a handler is still running at exit; leaving it");
        thread_.detach();
      }
    }
  }
  // What was posted must still leave, even though nothing is delivered.
  flushWithDeadline(std::chrono::seconds(2));
}

}  // namespace bus
