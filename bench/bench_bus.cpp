// Round trips between two processes over a private bus, everything pinned
// to one CPU (see bench/support/pinned.h for why):
//
//   BM_RawBusRoundTrip        plain sd-bus signals, no platform code: the floor
//   BM_RawProtocolCall        plain sd-bus on both sides speaking the remote-call protocol:
//                             per call a fresh reply name, its match rule added without
//                             waiting, the call signal, the reply signal, the rule removed;
//                             the floor of BM_SendNextTrackRoundTrip
//   BM_RawBusRoundTripHandOff the same with a reading thread that hands each pong to
//                             the waiting one, as a transport's delivery thread does;
//                             the floor of BM_TransportRoundTrip
//   BM_TransportRoundTrip     the same ping-pong through bus::Transport (D-Bus), with
//                             the peer on the transport too, or on plain sd-bus
//   BM_TransportSubscribePost a fresh subscription, a post and its delivery
//                             inside one process, as a call awaiting its reply does
//   BM_MessageCodec           encoding and decoding a next-track-like message with
//                             artwork of state.range(0) bytes (no bus involved)
//
// The payload of each ping is that of a small distributed notification:
// "ssa{sv}" with one integer.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/pinned.h"
#include "bench/support/process_cpu.h"
#include "bus/message_codec.h"
#include "bus/sd_bus_ptr.h"
#include "bus/transport.h"
#include "tests/unit/bus/local_bus.h"

namespace {

using namespace std::chrono_literals;

// A raw connection, flushed, closed and let go with its handle.
struct FlushClose {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
using RawBus = std::unique_ptr<sd_bus, FlushClose>;

RawBus connectRaw(const std::string& address) {
  sd_bus* made = nullptr;
  if (sd_bus_new(&made) < 0) return nullptr;
  RawBus bus(made);
  if (sd_bus_set_address(made, address.c_str()) < 0 || sd_bus_set_bus_client(made, 1) < 0 ||
      sd_bus_start(made) < 0) {
    return nullptr;
  }
  return bus;
}

// A raw connection that receives the raw peer's pongs; null if it cannot.
RawBus connectForPongs(const std::string& address) {
  RawBus bus = connectRaw(address);
  if (bus && sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "AddMatch", nullptr, nullptr, "s",
                                "type='signal',interface='bench.Raw',member='Pong'") < 0) {
    return nullptr;
  }
  return bus;
}

// Sends the raw peer its ping number n.
void sendPing(sd_bus* bus, int64_t n) {
  sd_bus_message* made = nullptr;
  sd_bus_message_new_signal(bus, &made, "/platform/notifications", "bench.Raw", "Ping");
  bus::MessagePtr ping(made);
  sd_bus_message_append(made, "ssa{sv}", "bench.ping", "", 1, "n", "x", n);
  sd_bus_send(bus, made, nullptr);
}

void BM_RawBusRoundTrip(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto peer = pinned.startPeer(benchsupport::peerProgram(), {"raw-echo"});
  if (!peer) return state.SkipWithError("the peer did not start");
  RawBus owned = connectForPongs(pinned.address());
  if (!owned) return state.SkipWithError("cannot connect");
  sd_bus* bus = owned.get();
  benchsupport::CpuPerIteration cpu("self", getpid(), "peer", peer->pid());
  int64_t n = 0;
  for (auto _ : state) {
    sendPing(bus, ++n);
    bool done = false;
    while (!done) {
      sd_bus_message* read = nullptr;
      int r = sd_bus_process(bus, &read);
      if (r < 0) return state.SkipWithError("lost the bus");
      if (bus::MessagePtr m{read}) done = sd_bus_message_is_signal(read, "bench.Raw", "Pong") > 0;
      if (r == 0 && !done && sd_bus_wait(bus, 5000000) <= 0) {
        return state.SkipWithError("no pong within 5 s");
      }
    }
  }
  cpu.report(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RawBusRoundTrip)->UseRealTime();

// Sends AddMatch or RemoveMatch for a reply name without waiting for the
// daemon's answer, as the transport does.
int sendMatchChange(sd_bus* bus, const char* method, const std::string& rule) {
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus, &m, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", method);
  bus::MessagePtr owned(m);
  if (r >= 0) r = sd_bus_message_append_basic(m, 's', rule.c_str());
  if (r >= 0) r = sd_bus_message_set_expect_reply(m, 0);
  if (r >= 0) r = sd_bus_send(bus, m, nullptr);
  return r;
}

void BM_RawProtocolCall(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto peer = pinned.startPeer(benchsupport::peerProgram(), {"raw-callee"});
  if (!peer) return state.SkipWithError("the peer did not start");
  RawBus owned = connectRaw(pinned.address());
  if (!owned) return state.SkipWithError("cannot connect");
  sd_bus* bus = owned.get();
  const std::string call = "ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:";
  benchsupport::CpuPerIteration cpu("caller", getpid(), "callee", peer->pid());
  uint64_t n = 0;
  for (auto _ : state) {
    char uuid[40];
    ++n;
    std::snprintf(uuid, sizeof uuid, "%08X-%04X-4%03X-8%03X-%012llX",
                  static_cast<unsigned>(n >> 32), static_cast<unsigned>(n >> 16) & 0xFFFF,
                  static_cast<unsigned>(n >> 4) & 0xFFF, static_cast<unsigned>(n) & 0xFFF,
                  static_cast<unsigned long long>(n));
    const std::string reply = call + "-reply-" + uuid;
    const std::string rule =
        "type='signal',interface='platform.DistributedNotification',member='Posted',arg0='" +
        reply + "'";
    if (sendMatchChange(bus, "AddMatch", rule) < 0) return state.SkipWithError("lost the bus");
    sd_bus_message* m = nullptr;
    sd_bus_message_new_signal(bus, &m, "/platform/notifications",
                              "platform.DistributedNotification", "Posted");
    bus::MessagePtr request(m);
    sd_bus_message_append(m, "ssa{sv}", call.c_str(), "", 2, "args", "a{sv}", 2, "app", "s",
                          "com.spotify.client", "metadata", "a{sv}", 2, "subtitle", "s",
                          "Miles Davis", "title", "s", "Blue in Green", "replyUUID", "s", uuid);
    sd_bus_send(bus, m, nullptr);
    request.reset();
    bool done = false;
    while (!done) {
      sd_bus_message* in = nullptr;
      int r = sd_bus_process(bus, &in);
      if (r < 0) return state.SkipWithError("lost the bus");
      if (bus::MessagePtr owned{in}) {
        const char* name = nullptr;
        done = sd_bus_message_is_signal(in, "platform.DistributedNotification", "Posted") > 0 &&
               sd_bus_message_read_basic(in, 's', &name) > 0 && reply == name;
      }
      if (r == 0 && !done && sd_bus_wait(bus, 5000000) <= 0) {
        return state.SkipWithError("no reply within 5 s");
      }
    }
    if (sendMatchChange(bus, "RemoveMatch", rule) < 0) return state.SkipWithError("lost the bus");
  }
  cpu.report(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RawProtocolCall)->UseRealTime();

// Waits, with a deadline, for a count to reach a value.
struct Counter {
  std::mutex mutex;
  std::condition_variable cv;
  int64_t value = 0;
  // Called from the subscription callbacks. The lock is released before the notify so that the
  // woken thread does not run straight into a held mutex.
  void bump() {
    {
      std::lock_guard lock(mutex);
      ++value;
    }
    cv.notify_one();
  }
  // Returns false after 5 s. The count only grows and is tested before sleeping, so a bump that
  // comes before the wait is not missed.
  bool waitFor(int64_t target) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return value >= target; });
  }
};

// BM_RawBusRoundTrip with a transport's threads: one thread reads the
// connection and hands each pong to the thread that waits for it, which
// sends the next ping; a lock keeps them off sd-bus at once. The floor of
// BM_TransportRoundTrip, whose handlers run on a thread of its own.
void BM_RawBusRoundTripHandOff(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto peer = pinned.startPeer(benchsupport::peerProgram(), {"raw-echo"});
  if (!peer) return state.SkipWithError("the peer did not start");
  RawBus owned = connectForPongs(pinned.address());
  if (!owned) return state.SkipWithError("cannot connect");
  sd_bus* bus = owned.get();
  std::mutex busMutex;
  Counter pongs;
  std::atomic<bool> stop{false};
  // It reads one message per wake-up, and on at once only while sd-bus holds
  // more: asking sd-bus again would cost a read that finds the socket empty.
  std::thread reader([&] {
    while (!stop) {
      uint64_t timeout = 0;
      while (timeout == 0) {
        std::lock_guard lock(busMutex);
        sd_bus_message* read = nullptr;
        if (sd_bus_process(bus, &read) < 0) return;
        bus::MessagePtr m(read);
        if (m && sd_bus_message_is_signal(read, "bench.Raw", "Pong") > 0) pongs.bump();
        if (sd_bus_get_timeout(bus, &timeout) < 0) return;
      }
      pollfd fd{sd_bus_get_fd(bus), POLLIN, 0};
      poll(&fd, 1, 100);
    }
  });
  benchsupport::CpuPerIteration cpu("self", getpid(), "peer", peer->pid());
  int64_t n = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(busMutex);
      sendPing(bus, ++n);
    }
    if (!pongs.waitFor(n)) {
      state.SkipWithError("no pong within 5 s");
      break;
    }
  }
  cpu.report(state, static_cast<double>(state.iterations()));
  stop = true;
  reader.join();
}
BENCHMARK(BM_RawBusRoundTripHandOff)->UseRealTime();

// state.range(0): 1 if the peer uses the transport too, 0 if it answers
// with plain sd-bus (which shows what each side costs).
void BM_TransportRoundTrip(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto peer = pinned.startPeer(benchsupport::peerProgram(),
                               {state.range(0) ? "transport-echo" : "raw-protocol-echo"});
  if (!peer) return state.SkipWithError("the peer did not start");
  auto transport = bus::Transport::makeDBus(pinned.address());
  Counter pongs;
  bus::Subscription s = transport->subscribe(bus::Kind::Distributed, std::string("bench.pong"),
                                             [&](const bus::Message&) { pongs.bump(); });
  benchsupport::CpuPerIteration cpu("self", getpid(), "peer", peer->pid());
  int64_t n = 0;
  for (auto _ : state) {
    transport->post({bus::Kind::Distributed, "bench.ping", "", {{"n", plist::Value(++n)}}});
    if (!pongs.waitFor(n)) return state.SkipWithError("no pong within 5 s");
  }
  cpu.report(state, static_cast<double>(state.iterations()));
  s.reset();
}
BENCHMARK(BM_TransportRoundTrip)->ArgName("peerUsesTransport")->Arg(1)->Arg(0)->UseRealTime();

void BM_TransportSubscribePost(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto transport = bus::Transport::makeDBus(pinned.address());
  Counter got;
  int64_t n = 0;
  for (auto _ : state) {
    std::string name = "bench.reply." + std::to_string(++n);
    bus::Subscription s = transport->subscribe(bus::Kind::Distributed, name,
                                               [&](const bus::Message&) { got.bump(); });
    transport->post({bus::Kind::Distributed, name, "", {{"n", plist::Value(n)}}});
    if (!got.waitFor(n)) return state.SkipWithError("no delivery within 5 s");
    s.reset();
  }
}
BENCHMARK(BM_TransportSubscribePost)->UseRealTime();

void BM_MessageCodec(benchmark::State& state) {
  std::optional<bustest::LocalBus> local;
  try {
    local.emplace();
  } catch (const std::exception&) {
    return state.SkipWithError("cannot make a local connection");
  }
  sd_bus* bus = local->get();
  plist::Dict metadata{{"title", plist::Value("A Song Title")},
                       {"subtitle", plist::Value("An Artist")},
                       {"artwork", plist::Value(plist::Data(state.range(0), 0x5A))}};
  bus::Message message{bus::Kind::Distributed,
                       "ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:",
                       "",
                       {{"args", plist::Value(plist::Dict{{"app", plist::Value("com.example.app")},
                                                          {"metadata", plist::Value(metadata)}})},
                        {"replyUUID", plist::Value("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")}}};
  uint64_t cookie = 1;
  for (auto _ : state) {
    auto m = bus::encodeMessage(bus, message);
    sd_bus_message_seal(m->get(), cookie++, 0);
    auto decoded = bus::decodeMessage(m->get());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MessageCodec)->Arg(0)->Arg(30000)->Arg(300000);

}  // namespace
