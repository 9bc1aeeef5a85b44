// dispatch_once: a predicate that goes 0 (never run) -> 1 (running) -> ~0 (done).
#include <atomic>

#include "dispatch/dispatch.h"

namespace dispatch {

void onceSlow(dispatch_once_t* predicate, const std::function<void()>& work) {
  std::atomic_ref<long> state(*predicate);
  long seen = 0;
  if (state.compare_exchange_strong(seen, 1, std::memory_order_acq_rel)) {
    try {
      work();
    } catch (...) {
      // Not done: the next caller tries again.
      state.store(0, std::memory_order_release);
      state.notify_all();
      throw;
    }
    state.store(~0l, std::memory_order_release);
    state.notify_all();
    return;
  }
  BlockingScope blocking;
  while ((seen = state.load(std::memory_order_acquire)) != ~0l) {
    if (seen == 0) {
      // The first runner failed; this caller runs it.
      onceSlow(predicate, work);
      return;
    }
    state.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace dispatch

void dispatch_once(dispatch_once_t* predicate, dispatch_block_t block) {
  dispatch_once(predicate, [block] { callBlock<void>(block); });
}
