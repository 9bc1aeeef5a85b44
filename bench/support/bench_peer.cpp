// The far end of the bus benchmarks: answers every ping with a pong, until
// its standard input closes or it is killed.
//
//   ondeck-bench-peer raw-echo         plain sd-bus: bench.Raw.Ping -> bench.Raw.Pong
//   ondeck-bench-peer transport-echo   the bus transport: distributed "bench.ping" -> "bench.pong"
//   ondeck-bench-peer raw-protocol-echo  plain sd-bus speaking the transport's signals, as
//                                        transport-echo does
//   ondeck-bench-peer raw-callee       plain sd-bus answering the receiver's next-track call as
//                                      the receiver's center does: the reply, with an empty user
//                                      info, under the call's name + "-reply-" + its replyUUID
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus/transport.h"

namespace {

int rawEcho(bool protocol) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, getenv("DBUS_SESSION_BUS_ADDRESS")) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "AddMatch", nullptr, nullptr, "s",
                         protocol ? "type='signal',interface='platform.DistributedNotification',"
                                    "member='Posted',arg0='bench.ping'"
                                  : "type='signal',interface='bench.Raw',member='Ping'") < 0) {
    fprintf(stderr, "ondeck-bench-peer: cannot set up the bus\n");
    return 1;
  }
  puts("ready");
  fflush(stdout);
  for (;;) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_process(bus, &m);
    if (r < 0) break;
    if (m) {
      if (sd_bus_message_is_signal(m, protocol ? "platform.DistributedNotification" : "bench.Raw",
                                   protocol ? "Posted" : "Ping") > 0) {
        // Echo the payload back: name, object, a small user info.
        sd_bus_message* pong = nullptr;
        const char* name;
        const char* object;
        int64_t n = 0;
        const char* key;
        sd_bus_message_read(m, "ss", &name, &object);
        sd_bus_message_read(m, "a{sv}", 1, &key, "x", &n);
        const char* interface = protocol ? "platform.DistributedNotification" : "bench.Raw";
        const char* member = protocol ? "Posted" : "Pong";
        const char* reply = protocol ? "bench.pong" : "pong";
        if (sd_bus_message_new_signal(bus, &pong, "/platform/notifications", interface, member) >=
                0 &&
            sd_bus_message_append(pong, "ssa{sv}", reply, "", 1, "n", "x", n) >= 0) {
          sd_bus_send(bus, pong, nullptr);
        }
        sd_bus_message_unref(pong);
      }
      sd_bus_message_unref(m);
    }
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}

// The call the raw callee answers, as a client names it.
constexpr const char* kCallName = "ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:";

// The "replyUUID" string of a call's user info, read after its name and
// object; null when absent. The other entries are skipped unread.
const char* replyIdOf(sd_bus_message* m) {
  const char* found = nullptr;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return nullptr;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read_basic(m, 's', &key) <= 0) return nullptr;
    if (strcmp(key, "replyUUID") == 0) {
      if (sd_bus_message_read(m, "v", "s", &found) < 0) return nullptr;
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return nullptr;
    }
    sd_bus_message_exit_container(m);
  }
  return found;
}

int rawCallee() {
  sd_bus* bus = nullptr;
  std::string rule =
      std::string(
          "type='signal',interface='platform.DistributedNotification',member='Posted',"
          "arg0='") +
      kCallName + "'";
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, getenv("DBUS_SESSION_BUS_ADDRESS")) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "AddMatch", nullptr, nullptr, "s",
                         rule.c_str()) < 0) {
    fprintf(stderr, "ondeck-bench-peer: cannot set up the bus\n");
    return 1;
  }
  puts("ready");
  fflush(stdout);
  std::string replyName;
  for (;;) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_process(bus, &m);
    if (r < 0) break;
    if (m && sd_bus_message_is_signal(m, "platform.DistributedNotification", "Posted") > 0) {
      const char* name = nullptr;
      const char* object = nullptr;
      const char* uuid = nullptr;
      if (sd_bus_message_read(m, "ss", &name, &object) >= 0 && strcmp(name, kCallName) == 0 &&
          (uuid = replyIdOf(m)) != nullptr) {
        replyName.assign(kCallName).append("-reply-").append(uuid);
        sd_bus_message* reply = nullptr;
        if (sd_bus_message_new_signal(bus, &reply, "/platform/notifications",
                                      "platform.DistributedNotification", "Posted") >= 0 &&
            sd_bus_message_append(reply, "ssa{sv}", replyName.c_str(), "", 0) >= 0) {
          sd_bus_send(bus, reply, nullptr);
        }
        sd_bus_message_unref(reply);
      }
    }
    sd_bus_message_unref(m);
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}

int transportEcho() {
  auto& t = bus::Transport::shared();
  bus::Subscription echo =
      t.subscribe(bus::Kind::Distributed, std::string("bench.ping"), [&t](const bus::Message& m) {
        t.post({bus::Kind::Distributed, "bench.pong", "", m.userInfo});
      });
  puts("ready");
  fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "raw-echo") == 0) return rawEcho(false);
  if (argc == 2 && strcmp(argv[1], "raw-protocol-echo") == 0) return rawEcho(true);
  if (argc == 2 && strcmp(argv[1], "transport-echo") == 0) return transportEcho();
  if (argc == 2 && strcmp(argv[1], "raw-callee") == 0) return rawCallee();
  fprintf(stderr,
          "usage: ondeck-bench-peer raw-echo|raw-protocol-echo|transport-echo|raw-callee\n");
  return 2;
}
