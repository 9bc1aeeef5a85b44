// A call over any transport: the reply's subscription, the post and a
// bounded wait. The D-Bus transport has a faster one of its own.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "bus/transport.h"

namespace bus {

std::optional<Message> Transport::call(const Message& request, const std::string& replyName,
                                       std::chrono::milliseconds bound) {
  struct Reply {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Message> message;
  };
  auto reply = std::make_shared<Reply>();
  Subscription subscription = subscribe(request.kind, replyName, [reply](const Message& m) {
    {
      std::lock_guard lock(reply->mutex);
      if (reply->message) return;  // a second reply: the first was taken
      reply->message = m;
    }
    reply->cv.notify_one();
  });
  postChecked(request);
  std::optional<Message> taken;
  {
    std::unique_lock lock(reply->mutex);
    auto arrived = [&] { return reply->message.has_value(); };
    if (bound.count() > 0) {
      reply->cv.wait_for(lock, bound, arrived);
    } else {
      reply->cv.wait(lock, arrived);
    }
    taken = std::move(reply->message);
    // Marked as taken, so that a reply delivered before the subscription
    // ends is not taken again.
    reply->message.emplace();
  }
  subscription.reset();
  return taken;
}

}  // namespace bus
