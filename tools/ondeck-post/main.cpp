// ondeck-post: the other side of the protocol, for people and scripts. Posts
// an app's control notifications, and sends next-track and register
// messages as that app would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bus/message_check.h"
#include "bus/transport.h"
#include "client/Ondeck.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "notify/notify.h"
#include "plist/file.h"
#include "tools/cli/cli.h"

namespace {

constexpr const char* kUsage =
    "usage: ondeck-post skip --app BUNDLE      (or: ondeck-post skip BUNDLE)\n"
    "       ondeck-post update --app BUNDLE    (or: ondeck-post update BUNDLE)\n"
    "       ondeck-post send --app BUNDLE [--title T] [--subtitle S] [--skipable yes|no]\n"
    "                        [--artwork FILE.png] [--timeout SECONDS] [--stay SECONDS]\n"
    "       ondeck-post send --app BUNDLE --empty [--timeout SECONDS] [--stay SECONDS]\n"
    "       ondeck-post register --app BUNDLE [--timeout SECONDS]\n"
    "       ondeck-post --version\n";

constexpr const char* kDescription =
    "skip, update  post the app's skip or update notification\n"
    "              (se.quillstone.ondeck/skipNext/BUNDLE, .../manualUpdate/BUNDLE)\n"
    "send          send a next-track message as the app BUNDLE would; with --empty,\n"
    "              the message that says the app has no upcoming track\n"
    "register      send the register message as the app BUNDLE would\n"
    "--timeout     how long to wait for the receiver's answer (default 0.5)\n"
    "--stay        stay on the bus that long after sending, as an app that goes on\n"
    "              running (the receiver marks an app that has left it as closed)";

constexpr const char* kFooter =
    "Exit status: 0 when posted or answered; 1 when the receiver did not answer in\n"
    "time, or there is no session bus; 2 for bad arguments or input; 3 when the\n"
    "preference file switches the app off (register).\n";

// Also the status when no session bus is set, when the bus cannot be reached and when posting
// fails.
constexpr int kNoAnswer = 1;
constexpr int kSwitchedOff = 3;

// What the command line asks for.
struct Request {
  std::string command;  // skip, update, send or register
  std::string app;      // the bundle identifier
  // An option that was not given stays unset, and runSend then leaves its key out of the track
  // altogether.
  std::optional<std::string> title, subtitle, artworkFile;
  std::optional<bool> skipable;
  bool empty = false;
  // When unset, main leaves the timeout of the ipc layer as it is.
  std::optional<double> timeout;
  double stay = 0;  // seconds on the bus after sending
};

// A CLI11 validator accepts by returning an empty string; any other string is the reason for
// refusal. For "maybe" the user reads: --skipable: takes yes or no, not 'maybe'.
CLI::Validator yesOrNo() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        return v == "yes" || v == "no" ? "" : "takes yes or no, not '" + v + "'";
      },
      "");
}

// Gives either a complete Request or the exit status of a run that ends here, such as one that
// printed the help. Rules that CLI11 does not check are tested by hand, and cli::fail ends the
// process for those.
std::variant<Request, int> parse(int argc, char** argv) {
  Request r;
  CLI::App app("", "ondeck-post");
  cli::setUp(app, kUsage, kDescription, kFooter);
  // Zero subcommands are allowed here so that a missing command reaches the check after parsing
  // and gets the project's own wording.
  app.require_subcommand(0, 1);
  std::string positional;  // skip|update BUNDLE, the older form of --app
  // Both subcommands write to the same two variables. That is sound because at most one subcommand
  // is accepted per run.
  for (const char* control : {"skip", "update"}) {
    CLI::App* c =
        app.add_subcommand(control, std::string("post the app's ") + control + " notification");
    c->add_option("--app", r.app, "the app's bundle identifier")->type_name("BUNDLE");
    c->add_option("BUNDLE", positional, "the same, without --app");
  }
  CLI::App* send = app.add_subcommand("send", "send a next-track message as the app would");
  CLI::App* reg = app.add_subcommand("register", "send the register message as the app would");
  // Held as text while parsing and turned into the optional bool afterwards, so that "not given"
  // stays distinct from "no".
  std::string skipable;
  for (CLI::App* c : {send, reg}) {
    c->add_option("--app", r.app, "the app's bundle identifier")->type_name("BUNDLE");
    c->add_option("--timeout", r.timeout, "how long to wait for the receiver's answer")
        ->type_name("SECONDS")
        ->check(cli::seconds(3600));
  }
  send->add_option("--title", r.title, "the track's title")->type_name("T");
  send->add_option("--subtitle", r.subtitle, "its second line (artist)")->type_name("S");
  send->add_option("--skipable", skipable, "whether it may be skipped")
      ->type_name("yes|no")
      ->check(yesOrNo());
  send->add_option("--artwork", r.artworkFile, "its artwork")->type_name("FILE.png");
  send->add_flag("--empty", r.empty, "say that the app has no upcoming track");
  // The check refuses 0, so a stay of 0 can only mean that the option was not given.
  send->add_option("--stay", r.stay, "stay on the bus that long after sending")
      ->type_name("SECONDS")
      ->check(cli::seconds(3600));

  if (argc < 2) cli::fail(app, "a command is needed");
  std::string first = argv[1];
  if (first == "help") {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  }
  // Tested before CLI11 sees the line, so that a mistyped command is called an unknown command.
  // Words starting with a dash pass through, which lets --version and --help work without a
  // command. An empty first argument is refused here too.
  if (first[0] != '-' && first != "skip" && first != "update" && first != "send" &&
      first != "register") {
    cli::fail(app, "unknown command '" + first + "'");
  }
  if (std::optional<int> status = cli::parse(app, argc, argv)) return *status;
  if (app.get_subcommands().empty()) cli::fail(app, "a command is needed");
  r.command = app.get_subcommands().front()->get_name();
  if (!skipable.empty()) r.skipable = skipable == "yes";
  if (r.command == "send" || r.command == "register") {
    if (r.app.empty()) cli::fail(app, r.command + " needs --app BUNDLE");
  } else if (r.app.empty() == positional.empty()) {
    cli::fail(app, r.command + " takes exactly one BUNDLE (--app BUNDLE, or BUNDLE alone)");
  } else if (r.app.empty()) {
    r.app = positional;
  }
  // Only send defines --empty and the track options, so this can fire for no other command.
  if (r.empty && (r.title || r.subtitle || r.skipable || r.artworkFile)) {
    cli::fail(app,
              "--empty sends no track: it takes no --title, --subtitle, --skipable or --artwork");
  }
  return r;
}

// Same two lines and status as a bad command line, for input found wrong after parse() has
// returned and its CLI::App is gone.
[[noreturn]] void usageError(const std::string& what) {
  std::fprintf(stderr, "ondeck-post: %s\n(see ondeck-post --help)\n", what.c_str());
  std::exit(cli::kBadArguments);
}

Ref<NSData> readArtwork(const std::string& path) {
  // Without blocking and within what a message may carry: a folder, a FIFO
  // or /dev/zero is refused rather than read for ever.
  platform::Result<std::vector<uint8_t>> bytes = plist::readBytes(path, bus::kMaxMessageBytes);
  if (!bytes) usageError("cannot read the artwork file '" + path + "': " + bytes.error().reason);
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size is compared first so that memcmp does not read past the end of a short file. Only the
  // signature is examined; the image data behind it is not decoded.
  if (bytes->size() < sizeof kSignature || std::memcmp(bytes->data(), kSignature, 8) != 0) {
    usageError("the artwork file '" + path + "' is not a PNG");
  }
  return NSData::make(std::move(*bytes));
}

// Exits when no session bus is set: nothing posted could reach anyone.
void requireBus() {
  // An empty value is treated like a missing one.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    std::fprintf(stderr,
                 "ondeck-post: DBUS_SESSION_BUS_ADDRESS is not set, so nothing would reach a "
                 "receiver or an app; run it on their session bus\n");
    std::exit(kNoAnswer);
  }
}

// Reads the outcome of the most recent ipc call, so it must follow the send directly, with no
// other call between. The timeout is kept in milliseconds: 500 is printed as 0.5 s.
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

int runSend(const Request& s) {
  requireBus();
  // The process takes on the app's identity before it sends, since sendNextTrackMetadata is not
  // told the app.
  NSBundleSetMainBundleIdentifier(s.app.c_str());
  if (s.empty) {
    // nil says that there is no upcoming track. This differs from a send without any track
    // options, which passes an empty dictionary.
    sendNextTrackMetadata(nil);
    return answered("next-track");
  }
  Ref<NSMutableDictionary> track = NSMutableDictionary::make();
  if (s.title) track->set(kTitle, NSString::make(*s.title));
  if (s.subtitle) track->set(kSubtitle, NSString::make(*s.subtitle));
  if (s.skipable) track->set(kSkipable, NSNumber::withBool(*s.skipable));
  // A file that cannot be used ends the process with status 2 inside readArtwork, before anything
  // has been sent.
  if (s.artworkFile) track->set(kArtwork, readArtwork(*s.artworkFile));
  sendNextTrackMetadata(track);
  return answered("next-track");
}

int runRegister(const Request& s) {
  requireBus();
  NSBundleSetMainBundleIdentifier(s.app.c_str());
  // A false result means the preference file switches the app off, so there is no answer to ask
  // about and answered() is skipped.
  if (!initClient(NSString::make(s.app), nullptr, nullptr)) {
    std::fprintf(stderr, "ondeck-post: the preference file switches %s off; nothing was sent\n",
                 s.app.c_str());
    return kSwitchedOff;
  }
  return answered("register");
}

int runControl(const Request& r) {
  // For "skip com.spotify.client" the name is se.quillstone.ondeck/skipNext/com.spotify.client.
  // Any command but skip gets manualUpdate, which is enough because main passes only skip and
  // update.
  std::string name = std::string("se.quillstone.ondeck/") +
                     (r.command == "skip" ? "skipNext" : "manualUpdate") + "/" + r.app;
  requireBus();
  uint32_t status = notify_post(name.c_str());
  if (status != NOTIFY_STATUS_OK) {
    std::fprintf(stderr, "ondeck-post: posting %s failed (status %u)\n", name.c_str(), status);
    return kNoAnswer;
  }
  // An OK status from notify_post is not taken as proof of delivery to the bus, so the connection
  // is checked as well. It is checked after posting.
  if (!bus::Transport::shared().connected()) {
    // requireBus() has already ended the process if the variable was missing, so getenv gives a
    // string here.
    std::fprintf(stderr, "ondeck-post: cannot reach the session bus at '%s'; nothing was posted\n",
                 std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    return kNoAnswer;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::variant<Request, int> parsed = parse(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Request& r = std::get<Request>(parsed);
  // Control notifications have no answer to wait for, so they leave before the timeout and
  // receiver setup below.
  if (r.command == "skip" || r.command == "update") return runControl(r);
  // Has to come before the message is sent, because the send waits by this value.
  if (r.timeout) ipc::setCallTimeout(ipc::callTimeoutFromSeconds(*r.timeout));
  // It reports whether a receiver answered its one message, so that message
  // waits for the answer, as an app's sends do once it has seen a receiver.
  ipc::expectReceiver();
  if (r.command != "send") return runRegister(r);
  int status = runSend(r);
  // Staying makes sense only after an answer; without one the status is returned at once. While
  // this sleeps the process keeps its bus connection, and when it ends the receiver's AppWatcher
  // sees the name lose its owner and treats the app as gone.
  if (status == 0 && r.stay > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(r.stay));
  }
  return status;
}
