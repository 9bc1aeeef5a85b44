// A received user info read into Foundation objects.
#include "notifications/user_info_objects.h"

#include <utility>
#include <vector>

#include "bus/user_info_reader.h"
#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/plist_bridge.h"

namespace notifications {
namespace {

// Builds the objects of a user info as the reader walks it.
class ObjectSink final : public bus::UserInfoSink {
 public:
  void string(std::string_view s) override { add(NSString::make(s)); }
  void boolean(bool b) override { add(Ref<>(NSNumber::withBool(b))); }
  void integer(int64_t i) override { add(NSNumber::withLongLong(i)); }
  void real(double d) override { add(NSNumber::withDouble(d)); }
  void data(std::span<const uint8_t> bytes) override { add(NSData::make(bytes)); }
  void date(double seconds) override { add(NSDate::withTimeIntervalSinceReferenceDate(seconds)); }
  void beginArray() override { open_.push_back({false, {}, {}}); }
  void endArray() override {
    Open done = std::move(open_.back());
    open_.pop_back();
    add(NSArray::make(std::move(done.items)));
  }
  void beginDict() override { open_.push_back({true, {}, {}}); }
  void key(std::string_view k) override { open_.back().key = NSString::make(k); }
  void endDict() override {
    Open done = std::move(open_.back());
    open_.pop_back();
    std::vector<std::pair<id, id>> pairs;
    pairs.reserve(done.items.size() / 2);
    for (size_t i = 0; i + 1 < done.items.size(); i += 2) {
      pairs.emplace_back(done.items[i].get(), done.items[i + 1].get());
    }
    Ref<NSDictionary> d = NSDictionary::make(pairs);
    if (open_.empty()) {
      result_ = std::move(d);
    } else {
      add(std::move(d));
    }
  }
  Ref<NSDictionary> result() { return std::move(result_); }

 private:
  struct Open {
    bool dict;                 // a dictionary, or an array
    std::vector<Ref<>> items;  // an array's items; a dictionary's keys and values, in turn
    Ref<> key;                 // a dictionary's key for its next value
  };
  void add(Ref<> value) {
    Open& top = open_.back();
    if (top.dict) top.items.push_back(std::move(top.key));
    top.items.push_back(std::move(value));
  }
  std::vector<Open> open_;
  Ref<NSDictionary> result_;
};

}  // namespace

Ref<NSDictionary> userInfoObjects(const bus::Message& message) {
  if (message.received) {
    ObjectSink sink;
    if (!bus::readUserInfo(message.received, sink)) return nullptr;
    return sink.result();
  }
  // Entry by entry: the message's dictionary is not copied on the way.
  std::vector<std::pair<Ref<>, Ref<>>> entries;
  entries.reserve(message.userInfo.size());
  for (const auto& [key, value] : message.userInfo) {
    entries.emplace_back(NSString::make(key), foundation::fromPlistValue(value));
  }
  std::vector<std::pair<id, id>> pairs;
  pairs.reserve(entries.size());
  for (const auto& [key, value] : entries) pairs.emplace_back(key.get(), value.get());
  return NSDictionary::make(pairs);
}

}  // namespace notifications
