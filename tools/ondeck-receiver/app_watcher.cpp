#include "tools/ondeck-receiver/app_watcher.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "bus/sd_bus_ptr.h"

namespace receiver {
namespace {

// The signals of the next-track messages to the receiver's center.
constexpr const char* kMessageMatch =
    "type='signal',path='/platform/notifications',interface='platform.DistributedNotification',"
    "member='Posted',arg0='ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:'";
// Names the bus gives and takes; only the bus itself sends them.
constexpr const char* kLeaveMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged'";
constexpr uint64_t kWaitMicroseconds = 100 * 1000;  // how often the loop looks whether it stops

// The "app" string of a distributed notification's user info "args"; empty
// when it has none. Reads the body "ssa{sv}" of m.
std::string appOf(sd_bus_message* m) {
  const char* name = nullptr;
  const char* object = nullptr;
  if (sd_bus_message_read(m, "ss", &name, &object) < 0) return "";
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return "";
  while (sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return "";
    if (std::strcmp(key, "args") != 0 ||
        sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "a{sv}") <= 0) {
      if (sd_bus_message_skip(m, "v") < 0) return "";
    } else {
      if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return "";
      while (sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* inner = nullptr;
        if (sd_bus_message_read(m, "s", &inner) < 0) return "";
        const char* app = nullptr;
        if (std::strcmp(inner, "app") == 0 && sd_bus_message_read(m, "v", "s", &app) >= 0) {
          return app;
        }
        if (sd_bus_message_skip(m, "v") < 0) return "";
        if (sd_bus_message_exit_container(m) < 0) return "";
      }
      return "";
    }
    if (sd_bus_message_exit_container(m) < 0) return "";
  }
  return "";
}

}  // namespace

struct AppWatcher::Loop {
  Options options;
  bus::BusPtr bus;
  bus::SlotPtr messages, leaves;
  std::atomic<bool> stopping{false};
  std::thread thread;
  // Used on the loop's thread only:
  struct Heard {
    std::string sender;                      // the unique name it sent from
    std::list<std::string>::iterator place;  // its entry in `recent`
  };
  std::unordered_map<std::string, Heard> heardFrom;     // by app
  std::map<std::string, std::set<std::string>> appsOf;  // unique name -> apps
  std::list<std::string> recent;                        // apps, heard from last first

  // Takes the app by value: it may be the list's own entry, which goes here.
  void forget(std::string app) {
    auto h = heardFrom.find(app);
    if (h == heardFrom.end()) return;
    auto a = appsOf.find(h->second.sender);
    a->second.erase(app);
    if (a->second.empty()) appsOf.erase(a);
    recent.erase(h->second.place);
    heardFrom.erase(h);
  }

  void heard(const std::string& app, const std::string& sender) {
    forget(app);
    appsOf[sender].insert(app);
    recent.push_front(app);
    heardFrom.emplace(app, Heard{sender, recent.begin()});
    if (recent.size() > kMaxApps) forget(recent.back());
  }

  static int onMessage(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Loop*>(userdata);
    const char* sender = sd_bus_message_get_sender(m);
    std::string app = appOf(m);
    if (sender && !app.empty()) self->heard(app, sender);
    return 0;
  }

  static int onNameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Loop*>(userdata);
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || !after || *after) return 0;
    auto a = self->appsOf.find(name);
    if (a == self->appsOf.end()) return 0;
    std::set<std::string> apps = a->second;
    for (const std::string& app : apps) self->forget(app);
    for (const std::string& app : apps) self->options.gone(app);
    return 0;
  }

  void run() {
    while (!stopping) {
      int r = sd_bus_process(bus.get(), nullptr);
      if (r < 0) return;  // the bus went: nothing more to notice
      if (r > 0) continue;
      if (sd_bus_wait(bus.get(), kWaitMicroseconds) < 0) return;
    }
  }
};

AppWatcher::AppWatcher(Options options) : loop_(std::make_unique<Loop>()) {
  loop_->options = std::move(options);
}

AppWatcher::~AppWatcher() {
  loop_->stopping = true;
  if (loop_->thread.joinable()) loop_->thread.join();
}

platform::Result<void> AppWatcher::start() {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  loop_->bus.reset(bus);
  sd_bus_slot* slot = nullptr;
  if (r >= 0) r = sd_bus_add_match(bus, &slot, kMessageMatch, &Loop::onMessage, loop_.get());
  loop_->messages.reset(slot);
  slot = nullptr;
  if (r >= 0) {
    r = sd_bus_add_match(bus, &slot, kLeaveMatch, &Loop::onNameOwnerChanged, loop_.get());
  }
  loop_->leaves.reset(slot);
  if (r < 0) return platform::Error::fromErrno(r, "cannot watch the apps on the session bus");
  loop_->thread = std::thread([l = loop_.get()] { l->run(); });
  return {};
}

}  // namespace receiver
