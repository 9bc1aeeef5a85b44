// A process on the bus for the integration tests, driven by its arguments
// and standard input; it reports on standard output, one line per event.
//
//   bus-peer listen N:name D:* ...   subscribe, print "ready", then "got <message>" per
//                                     message; stdin: "unsub <i>", "sub <spec>", "quit"
//   bus-peer post-samples NAME       post every sample message and return from main
//   bus-peer raw CASE NAME           send one hand-made signal through sd-bus and exit
//   bus-peer post-large NAME N SIZE [stay]  post N messages with SIZE bytes of data each,
//                                     then return from main (or, with stay, wait for "quit")
//   bus-peer count NAME N SIZE       print "ready", then "received N in order" once N such
//                                     messages came in order (or "out of order" at once)
//   bus-peer exit-in-handler NAME    print "ready"; exit(3) from the handler of NAME
//   bus-peer stuck-at-exit NAME      print "ready"; a handler of NAME never returns;
//                                     "quit" on stdin returns from main
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/sd_bus_ptr.h"
#include "bus/transport.h"
#include "tests/integration/bus/message_text.h"
#include "tests/integration/bus/sample_messages.h"

namespace {

std::mutex outMutex;

void say(const std::string& line) {
  std::lock_guard lock(outMutex);
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

// Returns once the daemon has every match rule this process sent so far:
// it handles a connection's messages in order, so a post of our own that
// comes back proves the earlier rules are in force.
bool settle(bus::Transport& t) {
  std::mutex m;
  std::condition_variable cv;
  bool seen = false;
  std::string name = "probe." + std::to_string(getpid());
  bus::Subscription s = t.subscribe(bus::Kind::Darwin, name, [&](const bus::Message&) {
    std::lock_guard lock(m);
    seen = true;
    cv.notify_all();
  });
  t.post({bus::Kind::Darwin, name, "", {}});
  std::unique_lock lock(m);
  // Short: on a bus that is gone nothing comes back, and the tests wait.
  bool ok = cv.wait_for(lock, std::chrono::seconds(2), [&] { return seen; });
  lock.unlock();
  s.reset();
  return ok;
}

bus::Subscription subscribeSpec(bus::Transport& t, const std::string& spec) {
  bus::Kind kind = spec.rfind("D:", 0) == 0 ? bus::Kind::Darwin : bus::Kind::Distributed;
  std::string name = spec.substr(2);
  std::optional<std::string> observed;
  if (name != "*") observed = name;
  return t.subscribe(kind, observed, [](const bus::Message& m) {
    if (m.name.rfind("probe.", 0) == 0) return;  // settle()'s own
    say("got " + bustest::messageText(m));
  });
}

int listen(int argc, char** argv) {
  auto& t = bus::Transport::shared();
  std::vector<bus::Subscription> subs;
  for (int i = 2; i < argc; ++i) subs.push_back(subscribeSpec(t, argv[i]));
  if (!settle(t)) say("not settled");
  say("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    if (line.rfind("unsub ", 0) == 0) {
      size_t i = std::stoul(line.substr(6));
      if (i < subs.size()) subs[i].reset();
      settle(t);
      say("unsubscribed");
    } else if (line.rfind("sub ", 0) == 0) {
      subs.push_back(subscribeSpec(t, line.substr(4)));
      settle(t);
      say("subscribed " + std::to_string(subs.size() - 1));
    }
  }
  return 0;
}

// Hand-made signals that our own encoder would never produce.
int raw(const std::string& kase, const std::string& name) {
  sd_bus* made = nullptr;
  int r = sd_bus_new(&made);
  bus::BusPtr owned(r >= 0 ? made : nullptr);
  sd_bus* b = owned.get();
  if (r < 0 || sd_bus_set_address(b, getenv("DBUS_SESSION_BUS_ADDRESS")) < 0 ||
      sd_bus_set_bus_client(b, 1) < 0 || sd_bus_start(b) < 0) {
    fprintf(stderr, "bus-peer: cannot connect\n");
    return 2;
  }
  sd_bus_message* m = nullptr;
  const char* n = name.c_str();
  r = sd_bus_message_new_signal(b, &m, "/platform/notifications",
                                "platform.DistributedNotification", "Posted");
  bus::MessagePtr signal(r >= 0 ? m : nullptr);
  if (kase == "int32-value") {
    r = sd_bus_message_append(m, "ssa{sv}", n, "", 1, "k", "i", 5);
  } else if (kase == "string-array-value") {
    r = sd_bus_message_append(m, "ssa{sv}", n, "", 1, "k", "as", 2, "a", "b");
  } else if (kase == "struct-value") {
    r = sd_bus_message_append(m, "ssa{sv}", n, "", 1, "k", "(dd)", 1.0, 2.0);
  } else if (kase == "bad-in-array") {
    r = sd_bus_message_append(m, "ssa{sv}", n, "", 1, "k", "av", 2, "s", "ok", "u", 7u);
  } else if (kase == "string-dict") {
    r = sd_bus_message_append(m, "ssa{ss}", n, "", 1, "k", "v");
  } else {
    fprintf(stderr, "bus-peer: unknown raw case %s\n", kase.c_str());
    return 2;
  }
  if (r >= 0) r = sd_bus_send(b, m, nullptr);
  sd_bus_flush(b);
  return r < 0 ? 1 : 0;
}

plist::Data largeData(size_t size, int64_t i) {
  plist::Data d(size);
  for (size_t k = 0; k < size; ++k) d[k] = static_cast<uint8_t>(k * 31 + i);
  return d;
}

int postLarge(const std::string& name, int64_t n, size_t size, bool stay) {
  auto& t = bus::Transport::shared();
  settle(t);  // the delivery thread now sleeps: only the posts below can wake it
  for (int64_t i = 0; i < n; ++i) {
    t.post({bus::Kind::Distributed,
            name,
            "",
            {{"i", plist::Value(i)}, {"data", plist::Value(largeData(size, i))}}});
  }
  if (stay) {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
  }
  return 0;  // what is still queued leaves at exit
}

int count(const std::string& name, int64_t n, size_t size) {
  auto& t = bus::Transport::shared();
  int64_t next = 0;
  bus::Subscription s = t.subscribe(bus::Kind::Distributed, name, [&](const bus::Message& m) {
    auto i = m.userInfo.find("i");
    auto d = m.userInfo.find("data");
    if (i == m.userInfo.end() || d == m.userInfo.end() || *i->second.get<int64_t>() != next ||
        *d->second.get<plist::Data>() != largeData(size, next)) {
      say("out of order");
      return;
    }
    if (++next == n) say("received " + std::to_string(n) + " in order");
  });
  settle(t);
  say("ready");
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  s.reset();  // the handler uses this frame
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bus-peer MODE ...\n");
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "listen") return listen(argc, argv);
  if (mode == "post-samples" && argc == 3) {
    auto& t = bus::Transport::shared();
    for (const auto& m : bustest::sampleMessages(argv[2])) t.post(m);
    return 0;  // the transport still sends them at exit
  }
  if (mode == "raw" && argc == 4) return raw(argv[2], argv[3]);
  if (mode == "post-large" && (argc == 5 || argc == 6)) {
    return postLarge(argv[2], atoll(argv[3]), atoll(argv[4]), argc == 6);
  }
  if (mode == "count" && argc == 5) return count(argv[2], atoll(argv[3]), atoll(argv[4]));
  if ((mode == "exit-in-handler" || mode == "stuck-at-exit") && argc == 3) {
    auto& t = bus::Transport::shared();
    bool stuck = mode == "stuck-at-exit";
    // Never ended: the process exits with it in force (ending it would
    // wait for the stuck handler).
    static bus::Subscription* kept = new bus::Subscription(
        t.subscribe(bus::Kind::Darwin, std::string(argv[2]), [stuck](const bus::Message&) {
          if (!stuck) exit(3);
          say("stuck");
          std::this_thread::sleep_for(std::chrono::seconds(60));
        }));
    (void)kept;
    settle(t);
    say("ready");
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
    return 0;
  }
  fprintf(stderr, "bus-peer: bad arguments\n");
  return 2;
}
