// Coalescing of the receiver's requests (see request_gate.h).
#include "client/request_gate.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "dispatch/dispatch.h"

namespace client {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> gSendsStarted{0};

// One registration's requests.
class Gate : public std::enable_shared_from_this<Gate> {
 public:
  explicit Gate(Block* handler) : handler_(handler) {}

  // A request arrived (on the main queue).
  void arrive(int token) {
    {
      std::lock_guard lock(mutex_);
      if (busy_ && Clock::now() < busyUntil_) {
        folded_ = true;
        foldedToken_ = token;
        if (!std::exchange(expiryScheduled_, true)) scheduleExpiry();
        return;
      }
      busy_ = true;
      busyUntil_ = Clock::now() + kRequestBound;
      firstSend_ = gSendsStarted.load();
    }
    callBlock<void>(handler_.get(), token);
  }

  // The send numbered `send` returned (on any thread).
  void sendReturned(uint64_t send) {
    std::lock_guard lock(mutex_);
    if (!busy_ || send < firstSend_) return;
    finishLocked();
  }

 private:
  // The request being handled is done; a folded one runs next.
  void finishLocked() {
    busy_ = false;
    if (!std::exchange(folded_, false)) return;
    dispatch_async(dispatch_get_main_queue(),
                   [self = shared_from_this(), token = foldedToken_] { self->arrive(token); });
  }

  void scheduleExpiry() {
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(busyUntil_ - Clock::now());
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::max<int64_t>(delay.count(), 0)),
                   dispatch_get_main_queue(), [self = shared_from_this()] { self->expire(); });
  }

  void expire() {
    std::lock_guard lock(mutex_);
    expiryScheduled_ = false;
    if (!busy_) return;
    if (Clock::now() < busyUntil_) {
      expiryScheduled_ = true;
      scheduleExpiry();
      return;
    }
    finishLocked();
  }

  Ref<Block> handler_;
  std::mutex mutex_;  // guards the members below
  bool busy_ = false;
  Clock::time_point busyUntil_;
  uint64_t firstSend_ = 0;  // sends numbered from this one end the request
  bool folded_ = false;     // requests arrived while busy
  int foldedToken_ = 0;
  bool expiryScheduled_ = false;
};

// Every gate, for the sends to reach; a gate goes with its registration.
struct Gates {
  std::mutex mutex;
  std::vector<std::weak_ptr<Gate>> all;
};
Gates& gates() {
  static Gates* const g = new Gates();  // used until exit
  return *g;
}

}  // namespace

Ref<Block> RequestGate::wrap(Block* handler) {
  auto gate = std::make_shared<Gate>(handler);
  {
    std::lock_guard lock(gates().mutex);
    std::erase_if(gates().all, [](const std::weak_ptr<Gate>& g) { return g.expired(); });
    gates().all.push_back(gate);
  }
  return makeBlock<void(int)>([gate](int token) { gate->arrive(token); });
}

uint64_t RequestGate::sendStarts() {
  return gSendsStarted.fetch_add(1);
}

void RequestGate::sendReturned(uint64_t send) {
  std::vector<std::shared_ptr<Gate>> live;
  {
    std::lock_guard lock(gates().mutex);
    for (const auto& g : gates().all) {
      if (auto gate = g.lock()) live.push_back(std::move(gate));
    }
  }
  for (const auto& gate : live) gate->sendReturned(send);
}

}  // namespace client
