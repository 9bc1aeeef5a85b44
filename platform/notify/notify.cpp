// Registrations of notify_register_dispatch over the Darwin name router.
#include "notify/notify.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "bus/message_check.h"
#include "notify/name_router.h"

namespace {

// One registration: its handler runs on its queue, one call at a time.
//
// Notifications that arrive while a delivery is still waiting to run are
// coalesced into it, as the device's notify does ("multiple events posted
// for a name in rapid succession may result in a single notification"): a
// flood of posts costs one waiting delivery per registration, however slowly
// the queue runs. A notification that arrives while the handler runs gets a
// delivery of its own, so the handler always runs after the latest post.
//
// On a serial queue every delivery is one item of the queue, so deliveries
// keep their place among the queue's other work (a delivery that finds the
// previous call still running, in a nested main loop, goes to the back). On
// a concurrent queue one item runs at a time and queues the next delivery
// when it is done.
struct Registration : std::enable_shared_from_this<Registration> {
  int token = NOTIFY_TOKEN_INVALID;
  dispatch_queue_t queue;            // retained until cancelled
  std::function<void(int)> handler;  // released when cancelled
  bool serialQueue = false;          // the queue runs one item at a time
  uint64_t observer = 0;             // the router's id for it
  std::mutex mutex;                  // guards the four below
  bool waiting = false;              // a delivery has yet to start
  bool scheduled = false;            // an item is queued or running (concurrent queues)
  bool running = false;              // the handler is running
  bool cancelled = false;

  // A notification arrived (on the delivery thread).
  void notified() {
    std::lock_guard lock(mutex);
    if (cancelled || std::exchange(waiting, true)) return;
    if (serialQueue) {
      dispatch_async(queue, [self = shared_from_this()] { self->runSerial(); });
      return;
    }
    if (!std::exchange(scheduled, true)) scheduleConcurrent();
  }

  void runSerial() {
    std::function<void(int)> h;
    {
      std::lock_guard lock(mutex);
      if (cancelled) return;
      if (running) {
        dispatch_async(queue, [self = shared_from_this()] { self->runSerial(); });
        return;
      }
      waiting = false;
      running = true;
      h = handler;
    }
    callHandler(h);
  }

  void scheduleConcurrent() {
    dispatch_async(queue, [self = shared_from_this()] { self->runConcurrent(); });
  }

  // One call, then the next delivery is queued, if one is waiting.
  void runConcurrent() {
    std::function<void(int)> h;
    {
      std::lock_guard lock(mutex);
      if (cancelled) {
        scheduled = false;
        return;
      }
      waiting = false;
      running = true;
      h = handler;
    }
    callHandler(h);
    std::lock_guard lock(mutex);
    if (cancelled || !waiting) {
      scheduled = false;
      return;
    }
    scheduleConcurrent();
  }

  void callHandler(std::function<void(int)>& h) {
    struct Done {
      Registration* r;
      ~Done() {
        std::lock_guard lock(r->mutex);
        r->running = false;
      }
    } done{this};
    h(token);
    h = nullptr;
  }

  void cancel() {
    std::function<void(int)> h;
    dispatch_queue_t q;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      h = std::move(handler);
      q = std::move(queue);
    }
    // The handler and the queue are released here, outside the lock.
  }
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<int, std::shared_ptr<Registration>> live;  // token -> registration
  std::atomic<int> nextToken{1};
};

Registry& registry() {
  // Never destroyed: registrations may be cancelled during exit.
  static Registry* const r = new Registry();
  return *r;
}

bool validName(const char* name) {
  return name && bus::isBusString(name);
}

}  // namespace

uint32_t notify_post(const char* name) {
  if (!validName(name)) return NOTIFY_STATUS_INVALID_NAME;
  notifications::NameRouter::darwin().transport().post({bus::Kind::Darwin, name, "", {}});
  return NOTIFY_STATUS_OK;
}

uint32_t notify_register_dispatch(const char* name, int* out_token, dispatch_queue_s* queue,
                                  std::function<void(int)> handler) {
  if (!validName(name)) return NOTIFY_STATUS_INVALID_NAME;
  if (!out_token || !queue || !handler) return NOTIFY_STATUS_INVALID_REQUEST;
  auto reg = std::make_shared<Registration>();
  reg->token = registry().nextToken.fetch_add(1);
  reg->queue = queue;
  reg->serialQueue = dispatch::queueIsSerial(queue);
  reg->handler = std::move(handler);
  {
    std::lock_guard lock(registry().mutex);
    registry().live.emplace(reg->token, reg);
  }
  std::weak_ptr<Registration> weak = reg;
  reg->observer =
      notifications::NameRouter::darwin().add(std::string(name), [weak](const bus::Message&) {
        if (auto r = weak.lock()) r->notified();
      });
  *out_token = reg->token;
  return NOTIFY_STATUS_OK;
}

uint32_t notify_register_dispatch(const char* name, int* out_token, dispatch_queue_s* queue,
                                  notify_handler_t handler) {
  if (!handler) return validName(name) ? NOTIFY_STATUS_INVALID_REQUEST : NOTIFY_STATUS_INVALID_NAME;
  return notify_register_dispatch(name, out_token, queue,
                                  std::function<void(int)>([b = Ref<Block>(handler)](int token) {
                                    callBlock<void>(b.get(), token);
                                  }));
}

uint32_t notify_cancel(int token) {
  std::shared_ptr<Registration> reg;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().live.find(token);
    if (it == registry().live.end()) return NOTIFY_STATUS_INVALID_TOKEN;
    reg = std::move(it->second);
    registry().live.erase(it);
  }
  notifications::NameRouter::darwin().remove(reg->observer);
  reg->cancel();
  return NOTIFY_STATUS_OK;
}

bool notify_is_valid_token(int token) {
  std::lock_guard lock(registry().mutex);
  return registry().live.count(token) != 0;
}
