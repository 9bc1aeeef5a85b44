// Round trips between two processes over a private bus, everything pinned
// to one CPU (see bench/support/pinned.h for why):
//
//   BM_RawBusRoundTrip        plain sd-bus signals, no platform code: the floor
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
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "bench/support/pinned.h"
#include "bus/message_codec.h"
#include "bus/transport.h"

namespace {

using namespace std::chrono_literals;

sd_bus* connectRaw(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    return nullptr;
  }
  return bus;
}

void BM_RawBusRoundTrip(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto peer = pinned.startPeer(benchsupport::peerProgram(), {"raw-echo"});
  if (peer->readLine(10s) != "ready") return state.SkipWithError("the peer did not start");
  sd_bus* bus = connectRaw(pinned.address());
  if (!bus || sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "AddMatch", nullptr, nullptr, "s",
                                 "type='signal',interface='bench.Raw',member='Pong'") < 0) {
    return state.SkipWithError("cannot connect");
  }
  int64_t n = 0;
  for (auto _ : state) {
    sd_bus_message* ping = nullptr;
    sd_bus_message_new_signal(bus, &ping, "/platform/notifications", "bench.Raw", "Ping");
    sd_bus_message_append(ping, "ssa{sv}", "bench.ping", "", 1, "n", "x", ++n);
    sd_bus_send(bus, ping, nullptr);
    sd_bus_message_unref(ping);
    bool done = false;
    while (!done) {
      sd_bus_message* m = nullptr;
      int r = sd_bus_process(bus, &m);
      if (r < 0) return state.SkipWithError("lost the bus");
      if (m) {
        done = sd_bus_message_is_signal(m, "bench.Raw", "Pong") > 0;
        sd_bus_message_unref(m);
      }
      if (r == 0 && !done && sd_bus_wait(bus, 5000000) <= 0) {
        return state.SkipWithError("no pong within 5 s");
      }
    }
  }
  sd_bus_flush_close_unref(bus);
}
BENCHMARK(BM_RawBusRoundTrip)->UseRealTime();

// Waits, with a deadline, for a count to reach a value.
struct Counter {
  std::mutex mutex;
  std::condition_variable cv;
  int64_t value = 0;
  void bump() {
    {
      std::lock_guard lock(mutex);
      ++value;
    }
    cv.notify_one();
  }
  bool waitFor(int64_t target) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return value >= target; });
  }
};

// state.range(0): 1 if the peer uses the transport too, 0 if it answers
// with plain sd-bus (which shows what each side costs).
void BM_TransportRoundTrip(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto peer = pinned.startPeer(benchsupport::peerProgram(),
                               {state.range(0) ? "transport-echo" : "raw-protocol-echo"});
  if (peer->readLine(10s) != "ready") return state.SkipWithError("the peer did not start");
  auto transport = bus::Transport::makeDBus(pinned.address());
  Counter pongs;
  uint64_t s = transport->subscribe(bus::Kind::Distributed, std::string("bench.pong"),
                                    [&](const bus::Message&) { pongs.bump(); });
  int64_t n = 0;
  for (auto _ : state) {
    transport->post({bus::Kind::Distributed, "bench.ping", "", {{"n", plist::Value(++n)}}});
    if (!pongs.waitFor(n)) return state.SkipWithError("no pong within 5 s");
  }
  transport->unsubscribe(s);
}
BENCHMARK(BM_TransportRoundTrip)->ArgName("peerUsesTransport")->Arg(1)->Arg(0)->UseRealTime();

void BM_TransportSubscribePost(benchmark::State& state) {
  benchsupport::PinnedSetup pinned;
  auto transport = bus::Transport::makeDBus(pinned.address());
  Counter got;
  int64_t n = 0;
  for (auto _ : state) {
    std::string name = "bench.reply." + std::to_string(++n);
    uint64_t s = transport->subscribe(bus::Kind::Distributed, name,
                                      [&](const bus::Message&) { got.bump(); });
    transport->post({bus::Kind::Distributed, name, "", {{"n", plist::Value(n)}}});
    if (!got.waitFor(n)) return state.SkipWithError("no delivery within 5 s");
    transport->unsubscribe(s);
  }
}
BENCHMARK(BM_TransportSubscribePost)->UseRealTime();

void BM_MessageCodec(benchmark::State& state) {
  int fds[2];
  sd_bus* bus = nullptr;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0 || sd_bus_new(&bus) < 0 ||
      sd_bus_set_fd(bus, fds[0], fds[0]) < 0 || sd_bus_start(bus) < 0) {
    return state.SkipWithError("cannot make a local connection");
  }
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
    sd_bus_message* m = nullptr;
    bus::encodeMessage(bus, message, &m);
    sd_bus_message_seal(m, cookie++, 0);
    auto decoded = bus::decodeMessage(m);
    benchmark::DoNotOptimize(decoded);
    sd_bus_message_unref(m);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  sd_bus_close_unref(bus);
  close(fds[1]);
}
BENCHMARK(BM_MessageCodec)->Arg(0)->Arg(30000)->Arg(300000);

}  // namespace
