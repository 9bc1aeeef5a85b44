/*
 * Turns each matching bus message into a NextTrack, appends it to a mutex-guarded list, wakes
 * waiting threads and then posts the reply. That order lets a sender that already has its reply
 * count on its message being in the list. The accessors copy or count the same list under the same
 * mutex.
 */
#include "tests/adapters/support/receiver.h"

#include "bus/transport.h"
#include "objc/runtime.h"

namespace adapter_test {

namespace {

constexpr const char* kCallName = "ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:";

// Gives nullopt both for a missing key and for a value of another type, so the two look alike to
// the caller.
template <class T>
std::optional<T> valueOf(const plist::Dict& dict, const char* key) {
  auto it = dict.find(key);
  if (it == dict.end()) return std::nullopt;
  if (const T* v = it->second.get<T>()) return *v;
  return std::nullopt;
}

// Stops at the first part that is missing or not a dictionary and returns what is filled so far:
// without a metadata dictionary only app can be set.
NextTrack decode(const plist::Dict& userInfo) {
  NextTrack message;
  auto args = userInfo.find("args");
  if (args == userInfo.end()) return message;
  const plist::Dict* body = args->second.get<plist::Dict>();
  if (!body) return message;
  message.app = valueOf<std::string>(*body, "app");
  auto metadata = body->find("metadata");
  if (metadata == body->end()) return message;
  const plist::Dict* track = metadata->second.get<plist::Dict>();
  if (!track) return message;
  message.hasMetadata = true;
  message.metadata = *track;
  message.title = valueOf<std::string>(*track, "title");
  message.subtitle = valueOf<std::string>(*track, "subtitle");
  message.artwork = valueOf<plist::Data>(*track, "artwork");
  // Looks only for the key; its value and type stay in metadata.
  message.hasSkipable = track->count("skipable") != 0;
  return message;
}

}  // namespace

Receiver::Receiver() {
  // The app has seen this receiver answer: its sends wait for the answer,
  // so a message has arrived by the time its send returns. (Through the
  // class, which reaches the product also where it was injected.)
  if (Class center = objc_getClass("ODCenter")) msgSend<void>(center, "expectReceiver"_sel);
  subscription_ = bus::Transport::shared().subscribe(
      bus::Kind::Distributed, std::string(kCallName), [this](const bus::Message& m) {
        {
          // The lock is released before the notify and the reply, so this handler no longer holds
          // it when a waiter or sender reads the list.
          std::lock_guard g(lock_);
          messages_.push_back(decode(m.userInfo));
        }
        arrived_.notify_all();
        // Answer as the receiver does: an empty user info (its action returns nothing).
        auto uuid = valueOf<std::string>(m.userInfo, "replyUUID");
        if (uuid && !uuid->empty()) {
          bus::Transport::shared().post(
              {bus::Kind::Distributed, std::string(kCallName) + "-reply-" + *uuid, "", {}});
        }
      });
}

Receiver::~Receiver() = default;

std::vector<NextTrack> Receiver::messages() const {
  std::lock_guard g(lock_);
  return messages_;
}

size_t Receiver::count() const {
  std::lock_guard g(lock_);
  return messages_.size();
}

bool Receiver::waitForCount(size_t n, std::chrono::milliseconds deadline) const {
  std::unique_lock g(lock_);
  // Checks before sleeping, so messages already listed count; clear() starts the count again.
  return arrived_.wait_for(g, deadline, [&] { return messages_.size() >= n; });
}

void Receiver::clear() {
  std::lock_guard g(lock_);
  messages_.clear();
}

std::string describe(const NextTrack& message) {
  if (!message.hasMetadata) return "(none)";
  return message.title.value_or("(no title)") + " / " + message.subtitle.value_or("(no subtitle)");
}

}  // namespace adapter_test
