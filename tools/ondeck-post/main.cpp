// ondeck-post: the other side of the protocol, for people and scripts. Posts
// an app's control notifications, and sends next-track and register
// messages as that app would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bus/message_check.h"
#include "bus/transport.h"
#include "client/Ondeck.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "notify/notify.h"
#include "plist/file.h"

namespace {

constexpr const char* kUsage =
    "usage: ondeck-post skip BUNDLE\n"
    "       ondeck-post update BUNDLE\n"
    "       ondeck-post send --app BUNDLE [--title T] [--subtitle S] [--skipable yes|no]\n"
    "                        [--artwork FILE.png] [--timeout SECONDS]\n"
    "       ondeck-post send --app BUNDLE --empty [--timeout SECONDS]\n"
    "       ondeck-post register --app BUNDLE [--timeout SECONDS]\n"
    "\n"
    "skip, update  post the app's skip or update notification\n"
    "              (se.quillstone.ondeck/skipNext/BUNDLE, .../manualUpdate/BUNDLE)\n"
    "send          send a next-track message as the app BUNDLE would; with --empty,\n"
    "              the message that says the app has no upcoming track\n"
    "register      send the register message as the app BUNDLE would\n"
    "--timeout     how long to wait for the receiver's answer (default 0.5)\n"
    "\n"
    "Exit status: 0 when posted or answered; 1 when the receiver did not answer in\n"
    "time, or there is no session bus; 2 for bad arguments or input; 3 when the\n"
    "preference file switches the app off (register).\n";

constexpr int kNoAnswer = 1;
constexpr int kBadInput = 2;
constexpr int kSwitchedOff = 3;

[[noreturn]] void usageError(const std::string& what) {
  std::fprintf(stderr, "ondeck-post: %s\n(see ondeck-post --help)\n", what.c_str());
  std::exit(kBadInput);
}

struct Send {
  std::string app;
  std::optional<std::string> title, subtitle, artworkFile;
  std::optional<bool> skipable;
  bool empty = false;
  std::optional<double> timeout;
};

Send parseSend(const std::string& command, int argc, char** argv, int first) {
  Send s;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--app") {
      s.app = value();
    } else if (arg == "--timeout") {
      std::string text = value();
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(v > 0) || v > 3600) {
        usageError("--timeout takes a number of seconds up to 3600, not '" + text + "'");
      }
      s.timeout = v;
    } else if (command == "send" && arg == "--title") {
      s.title = value();
    } else if (command == "send" && arg == "--subtitle") {
      s.subtitle = value();
    } else if (command == "send" && arg == "--skipable") {
      std::string v = value();
      if (v != "yes" && v != "no") usageError("--skipable takes yes or no, not '" + v + "'");
      s.skipable = v == "yes";
    } else if (command == "send" && arg == "--artwork") {
      s.artworkFile = value();
    } else if (command == "send" && arg == "--empty") {
      s.empty = true;
    } else {
      usageError("unknown argument '" + arg + "' for " + command);
    }
  }
  if (s.app.empty()) usageError(command + " needs --app BUNDLE");
  if (s.empty && (s.title || s.subtitle || s.skipable || s.artworkFile)) {
    usageError("--empty sends no track: it takes no --title, --subtitle, --skipable or --artwork");
  }
  return s;
}

Ref<NSData> readArtwork(const std::string& path) {
  // Without blocking and within what a message may carry: a folder, a FIFO
  // or /dev/zero is refused rather than read for ever.
  std::string why;
  std::optional<std::vector<uint8_t>> bytes = plist::readBytes(path, bus::kMaxMessageBytes, &why);
  if (!bytes) usageError("cannot read the artwork file '" + path + "': " + why);
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes->size() < sizeof kSignature || std::memcmp(bytes->data(), kSignature, 8) != 0) {
    usageError("the artwork file '" + path + "' is not a PNG");
  }
  return NSData::make(std::move(*bytes));
}

// Exits when no session bus is set: nothing posted could reach anyone.
void requireBus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    std::fprintf(stderr,
                 "ondeck-post: DBUS_SESSION_BUS_ADDRESS is not set, so nothing would reach a "
                 "receiver or an app; run it on their session bus\n");
    std::exit(kNoAnswer);
  }
}

int answered(const char* what) {
  if (ipc::lastCallTimedOut()) {
    std::fprintf(stderr,
                 "ondeck-post: no receiver answered the %s message within %.3g s "
                 "(is ondeck-receiver running on this bus?)\n",
                 what, static_cast<double>(ipc::callTimeout().count()) / 1000.0);
    return kNoAnswer;
  }
  return 0;
}

int runSend(const Send& s) {
  requireBus();
  NSBundleSetMainBundleIdentifier(s.app.c_str());
  if (s.empty) {
    sendNextTrackMetadata(nil);
    return answered("next-track");
  }
  Ref<NSMutableDictionary> track = NSMutableDictionary::make();
  if (s.title) track->set(kTitle, NSString::make(*s.title));
  if (s.subtitle) track->set(kSubtitle, NSString::make(*s.subtitle));
  if (s.skipable) track->set(kSkipable, NSNumber::withBool(*s.skipable));
  if (s.artworkFile) track->set(kArtwork, readArtwork(*s.artworkFile));
  sendNextTrackMetadata(track);
  return answered("next-track");
}

int runRegister(const Send& s) {
  requireBus();
  NSBundleSetMainBundleIdentifier(s.app.c_str());
  if (!initClient(NSString::make(s.app), nullptr, nullptr)) {
    std::fprintf(stderr, "ondeck-post: the preference file switches %s off; nothing was sent\n",
                 s.app.c_str());
    return kSwitchedOff;
  }
  return answered("register");
}

int runControl(const std::string& command, int argc, char** argv) {
  if (argc != 3) usageError(command + " takes exactly one BUNDLE");
  std::string bundle = argv[2];
  if (bundle.empty() || bundle[0] == '-')
    usageError(command + " takes a BUNDLE, not '" + bundle + "'");
  std::string name = std::string("se.quillstone.ondeck/") +
                     (command == "skip" ? "skipNext" : "manualUpdate") + "/" + bundle;
  requireBus();
  uint32_t status = notify_post(name.c_str());
  if (status != NOTIFY_STATUS_OK) {
    std::fprintf(stderr, "ondeck-post: posting %s failed (status %u)\n", name.c_str(), status);
    return kNoAnswer;
  }
  if (!bus::Transport::shared().connected()) {
    std::fprintf(stderr, "ondeck-post: cannot reach the session bus at '%s'; nothing was posted\n",
                 std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    return kNoAnswer;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usageError("a command is needed");
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command != "skip" && command != "update" && command != "send" && command != "register") {
    usageError("unknown command '" + command + "'");
  }
  if (command == "skip" || command == "update") return runControl(command, argc, argv);
  Send s = parseSend(command, argc, argv, 2);
  if (s.timeout) {
    ipc::setCallTimeout(ipc::callTimeoutFromSeconds(*s.timeout));
  }
  return command == "send" ? runSend(s) : runRegister(s);
}
