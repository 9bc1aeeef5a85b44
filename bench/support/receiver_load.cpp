// ondeck-receiver-load: the receiver's costs under the loads a hostile
// local process or web client can make, as figures on standard output.
//
//   ondeck-receiver-load [RECEIVER]     (default: the ondeck-receiver beside it)
//
//   mpris:  descriptors and RSS after 1,100 distinct identifiers under --mpris
//   burst:  another app's worst round trip during a 20,000-identifier burst,
//           with 32 pages open, and the receiver's RSS after it
//   flood:  the receiver's peak RSS growth while one connection sends up to
//           256 MiB of header lines
//   slow:   the page's answer time beside 100 connections that send one
//           header byte every 2 s
//
// The figures share a private bus; each has a receiver of its own.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "support/process/app_processes.h"
#include "support/process/private_bus.h"
#include "support/process/process_status.h"
#include "support/process/program_path.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using process::statusKb;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A receiver whose output is read away all along.
process::ReceiverProcess::Options receiverWith(const std::string& program,
                                               std::vector<std::string> args) {
  return {.args = std::move(args),
          .child = {.mergeStderr = true},
          .program = program,
          .readyWithin = 20s,
          .output = process::ReceiverProcess::Output::kDiscard};
}

id center() {
  static id const c =
      msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, "se.quillstone.ondeck"_ns).detach();
  return c;
}

// Sends as `app` would; with `wait`, waits for the answer (a receiver runs:
// each figure starts one).
void send(const std::string& app, bool wait) {
  if (wait && !ipc::receiverSeen()) ipc::expectReceiver();
  Ref<NSDictionary> message = NSDictionary::of(
      {{"app"_ns, NSString::make(app)},
       {"metadata"_ns, NSDictionary::of({{"title"_ns, NSString::make("t " + app)}})}});
  if (wait) {
    (void)msgSend<Ref<>>(center(), "callExternalMethod:withArguments:"_sel,
                         "handleIncomingNextTrackMessage:"_sel, message.get());
  } else {
    msgSend<void>(center(), "callExternalVoidMethod:withArguments:"_sel,
                  "handleIncomingNextTrackMessage:"_sel, message.get());
  }
}

bool nameOwned(const std::string& name) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                         name.c_str()) >= 0) {
    sd_bus_message_read(reply, "b", &owned);
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return owned != 0;
}

void mprisFigure(const std::string& program) {
  ipc::setCallTimeout(60s);
  process::ReceiverProcess r(receiverWith(program, {"--mpris"}));
  long before = statusKb(r.pid(), "VmRSS");
  size_t fdsBefore = process::openDescriptors(r.pid());
  for (int i = 0; i < 1100; ++i) send("com.flood.app" + std::to_string(i), true);
  auto end = Clock::now() + 60s;
  while (!nameOwned("org.mpris.MediaPlayer2.ondeck.com.flood.app1099") && Clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  std::printf("mpris: descriptors %zu -> %zu, RSS %ld -> %ld kB after 1,100 identifiers\n",
              fdsBefore, process::openDescriptors(r.pid()), before, statusKb(r.pid(), "VmRSS"));
}

void burstFigure(const std::string& program) {
  process::ReceiverProcess r(receiverWith(program, {"--http", "0"}));
  std::atomic<bool> stop{false};
  std::vector<std::thread> pages;
  for (int i = 0; i < 32; ++i) {
    pages.emplace_back([&] {
      httplib::Client page("127.0.0.1", r.port());
      page.set_read_timeout(2s);
      while (!stop) page.Get("/api/events", [&](const char*, size_t) { return !stop.load(); });
    });
  }
  std::this_thread::sleep_for(300ms);
  ipc::setCallTimeout(60s);
  send("com.spotify.client", true);
  Clock::duration worst{};
  auto start = Clock::now();
  for (int i = 0; i < 20000; ++i) {
    send("com.burst.app" + std::to_string(i), false);
    if (i % 100 == 0) {
      auto t = Clock::now();
      send("com.spotify.client", true);
      worst = std::max(worst, Clock::now() - t);
    }
  }
  auto took = Clock::now() - start;
  long rss = statusKb(r.pid(), "VmRSS");
  stop = true;
  for (std::thread& t : pages) t.join();
  std::printf(
      "burst: worst round trip of another app %.1f ms (burst of 20,000 took %.1f s), "
      "RSS %ld kB, peak %ld kB\n",
      millis(worst), millis(took) / 1000, rss, statusKb(r.pid(), "VmHWM"));
}

void floodFigure(const std::string& program) {
  process::ReceiverProcess r(receiverWith(program, {"--http", "0"}));
  long before = statusKb(r.pid(), "VmRSS");
  int fd = process::connectToLoopback(r.port());
  std::string start =
      "GET /api/apps HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(r.port()) + "\r\n";
  (void)!::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
  std::string line = "X-Flood: " + std::string(4000, 'f') + "\r\n";
  size_t sent = 0;
  while (sent < (256u << 20)) {
    ssize_t n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::this_thread::sleep_for(200ms);
  ::close(fd);
  std::printf("flood: %zu KiB of headers taken; RSS %ld kB, peak %ld kB\n", sent >> 10, before,
              statusKb(r.pid(), "VmHWM"));
}

void slowFigure(const std::string& program) {
  process::ReceiverProcess r(receiverWith(program, {"--http", "0"}));
  std::vector<int> slow;
  for (int i = 0; i < 100; ++i) {
    int fd = process::connectToLoopback(r.port());
    if (fd >= 0) slow.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread dripper([&] {
    while (!stop) {
      for (int fd : slow) (void)!::send(fd, "X", 1, MSG_NOSIGNAL);
      for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(500ms);
  Clock::duration worst{};
  int failed = 0;
  for (int i = 0; i < 5; ++i) {
    httplib::Client page("127.0.0.1", r.port());
    page.set_connection_timeout(30s);
    page.set_read_timeout(30s);
    auto t = Clock::now();
    httplib::Result answer = page.Get("/api/apps");
    worst = std::max(worst, Clock::now() - t);
    if (!answer || answer->status != 200) ++failed;
  }
  stop = true;
  dripper.join();
  for (int fd : slow) ::close(fd);
  std::printf(
      "slow: the page's worst answer time %.1f ms beside 100 slow connections "
      "(%d of 5 unanswered)\n",
      millis(worst), failed);
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : (process::programDirectory() + "/ondeck-receiver");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // One bus for every figure: this process's transport reads its address once.
  process::PrivateBus bus;
  mprisFigure(program);
  burstFigure(program);
  floodFigure(program);
  slowFigure(program);
  return 0;
}
