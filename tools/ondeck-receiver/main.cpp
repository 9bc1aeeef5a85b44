// ondeck-receiver: the reference receiver. Takes the next-track and register
// messages that apps send to the center "se.quillstone.ondeck" and prints one
// JSON object per line for each.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "client/Ondeck.h"
#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "tools/ondeck-receiver/receiver.h"

namespace {

constexpr const char* kUsage =
    "usage: ondeck-receiver [--count N] [--timeout SECONDS] [--artwork-dir DIR]\n"
    "\n"
    "Receives the upcoming tracks that apps send and prints one JSON object per\n"
    "line on standard output:\n"
    "  {\"event\":\"ready\"}                    once it takes messages\n"
    "  {\"event\":\"next\",\"app\":...,\"title\":...,\"subtitle\":...,\"skipable\":...,\n"
    "   \"artwork\":{\"bytes\":N,\"width\":W,\"height\":H,\"file\":PATH}}\n"
    "  {\"event\":\"none\",\"app\":...}           the app has no upcoming track\n"
    "  {\"event\":\"register\",\"app\":...}       a client started in the app\n"
    "  {\"event\":\"error\",\"message\":...,\"reason\":...}   a malformed message\n"
    "Keys are absent when the message lacks them. Every message is answered.\n"
    "\n"
    "  --count N          exit after N messages\n"
    "  --timeout SECONDS  exit after that many seconds\n"
    "  --artwork-dir DIR  write each artwork PNG into DIR (adds \"file\")\n"
    "  --help             show this help\n"
    "\n"
    "Exit status: 0 when done, 1 without a session bus, 2 for bad arguments.\n";

struct Settings {
  long count = 0;      // messages to take before exiting; 0: no limit
  double timeout = 0;  // seconds before exiting; 0: no limit
  receiver::Options describe;
};

[[noreturn]] void usageError(const std::string& what) {
  std::fprintf(stderr, "ondeck-receiver: %s\n(see ondeck-receiver --help)\n", what.c_str());
  std::exit(2);
}

bool parseNumber(const char* text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v > 0) || v > 1e9) return false;
  *out = v;
  return true;
}

Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--count") {
      double n = 0;
      const char* text = value();
      if (!parseNumber(text, &n) || n != static_cast<long>(n)) {
        usageError(std::string("--count takes a positive whole number, not '") + text + "'");
      }
      s.count = static_cast<long>(n);
    } else if (arg == "--timeout") {
      const char* text = value();
      if (!parseNumber(text, &s.timeout)) {
        usageError(std::string("--timeout takes a positive number of seconds, not '") + text + "'");
      }
    } else if (arg == "--artwork-dir") {
      s.describe.artworkDir = value();
      struct stat st {};
      if (stat(s.describe.artworkDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        usageError("--artwork-dir: '" + s.describe.artworkDir + "' is not a folder");
      }
    } else {
      usageError("unknown argument '" + arg + "'");
    }
  }
  return s;
}

// The receiver's state, shared by its two actions.
struct State {
  std::mutex mutex;                // one message at a time, one line at a time
  receiver::Describer* describer;  // owned by main
  std::atomic<long> taken{0};      // messages taken so far
};
State* gState = nullptr;

void print(const nlohmann::json& event) {
  std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void handleNextTrack(id, SEL, id message) {
  std::lock_guard lock(gState->mutex);
  print(gState->describer->nextTrack(message));
}

void handleRegister(id, SEL, id message) {
  std::lock_guard lock(gState->mutex);
  print(gState->describer->registration(message));
}

// The receiver's center counts a message once it has been answered, so that
// --count never exits between an action and its reply.
void messageReceived(id self, SEL cmd, id notification) {
  msgSendSuper<void>(ODCenter::cls(), self, cmd, notification);
  gState->taken.fetch_add(1);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = parse(argc, argv);
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    std::fprintf(stderr,
                 "ondeck-receiver: DBUS_SESSION_BUS_ADDRESS is not set, so no app can reach this "
                 "receiver; start it on the apps' session bus\n");
    return 1;
  }
  receiver::Describer describer(settings.describe);
  State state;
  state.describer = &describer;
  gState = &state;

  Class receiverClass = ClassBuilder("ODReferenceReceiver", "NSObject")
                            .method<&handleNextTrack>("handleIncomingNextTrackMessage:", "v@:@")
                            .method<&handleRegister>("handleIncomingRegisterMessage:", "v@:@")
                            .build();
  Ref<> target = msgSend<Ref<>>(receiverClass, "new"_sel);
  Class centerClass = ClassBuilder("ODReferenceReceiverCenter", ODCenter::cls())
                          .method<&messageReceived>("_messageReceived:", "v@:@")
                          .build();
  Ref<> center = msgSend<Ref<>>(centerClass, "centerNamed:"_sel, "se.quillstone.ondeck"_ns);
  msgSend<void>(center, "addTarget:action:"_sel, target, "handleIncomingNextTrackMessage:"_sel);
  msgSend<void>(center, "addTarget:action:"_sel, target, "handleIncomingRegisterMessage:"_sel);
  {
    std::lock_guard lock(state.mutex);
    print({{"event", "ready"}});
  }

  auto deadline = std::chrono::steady_clock::time_point::max();
  if (settings.timeout > 0) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(settings.timeout));
  }
  long count = settings.count;
  dispatch_main_run_until([&] { return count > 0 && state.taken.load() >= count; }, deadline);

  // Calls may still be arriving on the delivery thread: print nothing more,
  // and leave without running destructors under it.
  std::lock_guard lock(state.mutex);
  std::fflush(stdout);
  std::_Exit(0);
}
