// The user info of a received signal, read value by value into a sink.
#include "bus/user_info_reader.h"

#include <cstring>
#include <vector>

#include "bus/message_check.h"
#include "bus/received_signal.h"

namespace bus {
namespace {

bool readString(sd_bus_message* m, std::string_view* out) {
  const char* s = nullptr;
  if (sd_bus_message_read_basic(m, 's', &s) <= 0 || !s) return false;
  *out = s;
  return true;
}

bool readDict(sd_bus_message* m, int depth, UserInfoSink& sink);

// Reads one variant holding a value of the mapping; the variant sits at
// depth (counted as in message_check.h).
bool readVariant(sd_bus_message* m, int depth, UserInfoSink& sink) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || type != 'v' || !contents) {
    return false;
  }
  // The contents point into the message, which outlives this call.
  std::string_view sig(contents);
  if (sd_bus_message_enter_container(m, 'v', contents) <= 0) return false;
  bool ok = false;
  if (sig == "s") {
    std::string_view s;
    if ((ok = readString(m, &s))) sink.string(s);
  } else if (sig == "b") {
    int b = 0;
    if ((ok = sd_bus_message_read_basic(m, 'b', &b) > 0)) sink.boolean(b != 0);
  } else if (sig == "x") {
    int64_t x = 0;
    if ((ok = sd_bus_message_read_basic(m, 'x', &x) > 0)) sink.integer(x);
  } else if (sig == "d") {
    double d = 0;
    if ((ok = sd_bus_message_read_basic(m, 'd', &d) > 0)) sink.real(d);
  } else if (sig == "ay") {
    const void* p = nullptr;
    size_t n = 0;
    if ((ok = sd_bus_message_read_array(m, 'y', &p, &n) >= 0)) {
      sink.data(std::span<const uint8_t>(static_cast<const uint8_t*>(p), n));
    }
  } else if (sig == "(d)") {
    double d = 0;
    ok = depth + 1 <= kMaxDepth && sd_bus_message_enter_container(m, 'r', "d") > 0 &&
         sd_bus_message_read_basic(m, 'd', &d) > 0 && sd_bus_message_exit_container(m) >= 0;
    if (ok) sink.date(d);
  } else if (sig == "av") {
    if (depth + 2 <= kMaxDepth && sd_bus_message_enter_container(m, 'a', "v") > 0) {
      sink.beginArray();
      ok = true;
      while (ok) {
        int end = sd_bus_message_at_end(m, 0);
        if (end < 0) ok = false;
        if (end != 0) break;
        ok = readVariant(m, depth + 2, sink);
      }
      ok = ok && sd_bus_message_exit_container(m) >= 0;
      if (ok) sink.endArray();
    }
  } else if (sig == "a{sv}") {
    ok = depth + 3 <= kMaxDepth && readDict(m, depth, sink);
  }
  return ok && sd_bus_message_exit_container(m) >= 0;
}

// Reads an a{sv} whose array sits at depth + 1.
bool readDict(sd_bus_message* m, int depth, UserInfoSink& sink) {
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return false;
  sink.beginDict();
  for (;;) {
    // Entering an entry finds the end of the array, if it is there.
    int entered = sd_bus_message_enter_container(m, 'e', "sv");
    if (entered < 0) return false;
    if (entered == 0) break;
    std::string_view key;
    if (!readString(m, &key)) return false;
    sink.key(key);
    if (!readVariant(m, depth + 3, sink)) return false;
    if (sd_bus_message_exit_container(m) < 0) return false;
  }
  if (sd_bus_message_exit_container(m) < 0) return false;
  sink.endDict();
  return true;
}

// Builds the plist::Dict of a user info.
class DictSink final : public UserInfoSink {
 public:
  explicit DictSink(plist::Dict& out) : out_(out) {}
  void string(std::string_view s) override { add(plist::Value(std::string(s))); }
  void boolean(bool b) override { add(plist::Value(b)); }
  void integer(int64_t i) override { add(plist::Value(i)); }
  void real(double d) override { add(plist::Value(d)); }
  void data(std::span<const uint8_t> bytes) override {
    add(plist::Value(plist::Data(bytes.begin(), bytes.end())));
  }
  void date(double seconds) override { add(plist::Value(plist::Date{seconds})); }
  void beginArray() override { open_.emplace_back().isArray = true; }
  void endArray() override { close(); }
  void beginDict() override {
    if (root_) {
      root_ = false;  // the user info itself fills out_
      return;
    }
    open_.emplace_back();
  }
  void key(std::string_view k) override {
    if (open_.empty())
      rootKey_ = k;
    else
      open_.back().key = k;
  }
  void endDict() override {
    if (!open_.empty()) close();
  }

 private:
  struct Open {
    bool isArray = false;  // an array, or a dictionary
    plist::Array array;    // what an array holds so far
    plist::Dict dict;      // what a dictionary holds so far
    std::string key;       // a dictionary's key for its next value
  };
  void add(plist::Value v) {
    // A key sent twice keeps its last value, as a dictionary built in order would.
    if (open_.empty()) {
      out_.insert_or_assign(std::move(rootKey_), std::move(v));
    } else if (Open& top = open_.back(); top.isArray) {
      top.array.push_back(std::move(v));
    } else {
      top.dict.insert_or_assign(std::move(top.key), std::move(v));
    }
  }
  void close() {
    Open done = std::move(open_.back());
    open_.pop_back();
    if (done.isArray) {
      add(plist::Value(std::move(done.array)));
    } else {
      add(plist::Value(std::move(done.dict)));
    }
  }
  plist::Dict& out_;
  std::vector<Open> open_;
  std::string rootKey_;
  bool root_ = true;
};

// Reads the "a{sv}" that starts at m's read position.
bool readUserInfoAt(sd_bus_message* m, UserInfoSink& sink) {
  return readDict(m, 0, sink);
}

}  // namespace

bool readUserInfo(const Received& received, UserInfoSink& sink) {
  sd_bus_message* m = ReceivedSignal::signal(received);
  if (!m) return false;
  if (!ReceivedSignal::takePosition(received)) {
    // An earlier reader moved on: start again after the name and the object.
    if (sd_bus_message_rewind(m, 1) < 0 || sd_bus_message_skip(m, "ss") < 0) return false;
  }
  return readUserInfoAt(m, sink) && sd_bus_message_at_end(m, 1) > 0;
}

bool readUserInfo(const Received& received, plist::Dict& out) {
  DictSink sink(out);
  return readUserInfo(received, sink);
}

}  // namespace bus
