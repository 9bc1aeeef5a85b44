#include "tests/adapters/support/fence.h"

#include <atomic>
#include <string>

#include "dispatch/dispatch.h"
#include "hosts/kit/image_service.h"
#include "notify/notify.h"

namespace adapter_test {

namespace {

using Clock = std::chrono::steady_clock;

// A notification of our own, posted after everything posted so far: once it
// has reached its queue, so have they (the transport delivers in order).
bool notificationRoundTrip(Clock::time_point deadline) {
  static std::atomic<int> counter{0};
  std::string name = "adapter-test.fence." + std::to_string(counter.fetch_add(1));
  dispatch_queue_t queue = dispatch_queue_create("adapter-test.fence", DISPATCH_QUEUE_SERIAL);
  dispatch_semaphore_t arrived = dispatch_semaphore_create(0);
  int token = 0;
  notify_register_dispatch(
      name.c_str(), &token, queue,
      std::function<void(int)>([arrived = arrived](int) { dispatch_semaphore_signal(arrived); }));
  notify_post(name.c_str());
  bool ok = false;
  while (!ok && Clock::now() < deadline) {
    ok = dispatch_semaphore_wait(arrived, dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_MSEC)) == 0;
    dispatch_main_drain();  // what the earlier notifications queued for the main thread
  }
  notify_cancel(token);
  return ok;
}

}  // namespace

bool fence(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  hosts::ImageService& downloads = hosts::ImageService::shared();
  while (Clock::now() < deadline) {
    if (!notificationRoundTrip(deadline)) return false;
    size_t ran = dispatch_main_drain();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!downloads.waitIdle(left)) return false;
    // A quiet pass: nothing was queued for the main thread meanwhile, and
    // the downloads that answered sent before waitIdle returned.
    if (ran == 0 && dispatch_main_drain() == 0) return true;
  }
  return false;
}

}  // namespace adapter_test
