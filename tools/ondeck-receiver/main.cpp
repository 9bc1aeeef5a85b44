// ondeck-receiver: the reference receiver. Takes the next-track and register
// messages that apps send to the center "se.quillstone.ondeck" and prints one
// JSON object per line for each.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>

#include "bus/transport.h"
#include "client/Ondeck.h"
#include "dispatch/dispatch.h"
#include "error/result.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "notify/notify.h"
#include "objc/block.h"
#include "tools/cli/cli.h"
#include "tools/ondeck-receiver/app_watcher.h"
#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/control.h"
#include "tools/ondeck-receiver/install_report.h"
#include "tools/ondeck-receiver/known_apps.h"
#include "tools/ondeck-receiver/mpris.h"
#include "tools/ondeck-receiver/ordered_writer.h"
#include "tools/ondeck-receiver/receiver.h"
#include "tools/ondeck-receiver/requests.h"
#include "tools/ondeck-receiver/web_view.h"

namespace {

// Events that may wait for the writer before the next call waits for room.
constexpr size_t kWaitingEvents = 256;
// How long the writer waits for more events before it sleeps: while calls
// come, their lines are written a batch at a time, with no wake-up per call.
constexpr auto kWriterLinger = std::chrono::milliseconds(1);

constexpr const char* kUsage =
    "usage: ondeck-receiver [--count N] [--timeout SECONDS] [--artwork-dir DIR]\n"
    "                       [--http [ADDR:]PORT [--http-public]] [--mpris]\n";

constexpr const char* kDescription =
    "Receives the upcoming tracks that apps send and prints one JSON object per\n"
    "line on standard output:\n"
    "  {\"event\":\"http\",\"url\":...}         the web view listens there (--http)\n"
    "  {\"event\":\"ready\"}                    once it takes messages\n"
    "  {\"event\":\"next\",\"app\":...,\"title\":...,\"subtitle\":...,\"skipable\":...,\n"
    "   \"artwork\":{\"bytes\":N,\"width\":W,\"height\":H,\"file\":PATH}}\n"
    "  {\"event\":\"none\",\"app\":...}           the app has no upcoming track\n"
    "  {\"event\":\"register\",\"app\":...}       a client started in the app\n"
    "  {\"event\":\"closed\",\"app\":...}         the app that sent has left the bus\n"
    "  {\"event\":\"report\",\"app\":...,\"installed\":N,\"steps\":[{\"kind\":...,\n"
    "   \"class\":...,\"selector\":...,\"types\":...,\"outcome\":...}]}\n"
    "                                      what the library installed in the app\n"
    "  {\"event\":\"error\",\"message\":...,\"reason\":...}   a malformed message\n"
    "Keys are absent when the message lacks them. Every message is answered at\n"
    "once, before its artwork is checked; artwork wider or taller than 4096\n"
    "pixels is not decoded but reported as an error.\n"
    "\n"
    "With --http it serves a live page of the upcoming tracks, a card per app with\n"
    "Skip and Send again, and a JSON API beside it (GET /api/apps, GET\n"
    "/api/apps/BUNDLE/artwork.png and .../report, POST /api/apps/BUNDLE/skip and\n"
    ".../update). A card takes one request until the app answers (another is\n"
    "refused with 409); a skip that no new track answers within 300 ms is followed\n"
    "by the update request, so that the card shows what the app has next.\n"
    "At start the receiver asks every app of the registry to send again; an app\n"
    "whose sender has left the bus is shown as closed.\n"
    "With --mpris each app that has sent gets an MPRIS 2 player on the session\n"
    "bus, org.mpris.MediaPlayer2.ondeck.BUNDLE, whose track list holds the\n"
    "upcoming track; removing it asks the app to skip.";

constexpr const char* kFooter =
    "Exit status: 0 when done, 1 without a session bus, when the bus cannot be\n"
    "reached, when the web view cannot listen or when the events cannot be\n"
    "written (a full disk, a closed pipe: said on standard error), 2 for bad\n"
    "arguments.\n";

struct Settings {
  long count = 0;      // messages to take before exiting; 0: no limit
  double timeout = 0;  // seconds before exiting; 0: no limit
  receiver::Options describe;
  std::optional<receiver::ListenAddress> http;  // where the web view listens, if it does
  bool mpris = false;                           // publish MPRIS players
};

// Makes the artwork folder, and the folders above it, where they are
// missing: private (0700), since artwork tells what someone listens to.
// Fails, saying why, when the folder is not there after all.
platform::Result<void> makeArtworkDir(const std::string& dir) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string part = dir.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return platform::Error::fromErrno(errno, "cannot make the folder '" + part + "'");
    }
    if (end == std::string::npos) break;
  }
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return platform::Error{ENOTDIR, "'" + dir + "' is not a folder"};
  }
  return {};
}

std::variant<Settings, int> parse(int argc, char** argv) {
  Settings s;
  CLI::App app("", "ondeck-receiver");
  cli::setUp(app, kUsage, kDescription, kFooter);
  app.add_option("--count", s.count, "exit after N messages")
      ->type_name("N")
      ->check(cli::positiveWhole());
  app.add_option("--timeout", s.timeout, "exit after that many seconds")
      ->type_name("SECONDS")
      ->check(cli::seconds(1e9));
  app.add_option("--artwork-dir", s.describe.artworkDir,
                 "write each artwork PNG into DIR (adds \"file\");\n"
                 "made, private, when missing")
      ->type_name("DIR");
  std::string http;
  app.add_option("--http", http,
                 "serve the live web view there (ADDR: 127.0.0.1\n"
                 "unless given; PORT 0: any free port)")
      ->type_name("[ADDR:]PORT");
  bool httpPublic = false;
  app.add_flag("--http-public", httpPublic, "let --http listen where other machines reach it");
  app.add_flag("--mpris", s.mpris, "publish an MPRIS 2 player per app on the session bus");
  if (std::optional<int> status = cli::parse(app, argc, argv)) return *status;
  if (httpPublic && http.empty()) cli::fail(app, "--http-public goes with --http");
  if (!http.empty()) {
    platform::Result<receiver::ListenAddress> address = receiver::parseListenAddress(http);
    if (!address) cli::fail(app, "--http: " + address.error().reason);
    s.http = std::move(*address);
    if (!httpPublic && !receiver::isLoopback(s.http->host)) {
      cli::fail(app, "--http: " + s.http->host +
                         " can be reached from other machines, so anyone there could see and "
                         "skip the upcoming tracks; add --http-public to allow it");
    }
  }
  if (!s.describe.artworkDir.empty()) {
    platform::Result<void> made = makeArtworkDir(s.describe.artworkDir);
    if (!made) cli::fail(app, "--artwork-dir: " + made.error().reason);
  }
  return s;
}

// The receiver's state, shared by its two actions.
//
// An action only leaves the description of its message for the writer and
// returns; the center answers the call, and only then hands the description
// over (see messageReceived), so neither checking one sender's artwork nor
// the writer's thread waking up delays the answer to a caller. The writer
// describes and prints the messages one at a time, in the order they came,
// and flushes what it printed once it has caught up;
// while kWaitingEvents of them wait, the next call waits for room.
struct State {
  std::mutex mutex;                 // one line at a time
  receiver::Describer* describer;   // owned by main; used on the writer only
  receiver::Board board;            // the apps' latest tracks, for the web view and MPRIS
  receiver::OrderedWriter* writer;  // never destroyed: calls may still arrive at exit
  std::function<void()> describe;   // the message being answered's, on the delivery thread
  std::atomic<long> taken{0};       // messages answered so far
  std::atomic<long> printed{0};     // events printed for them so far
};
State* gState = nullptr;

// Set once a line or a flush of the events failed (a full disk, a closed
// pipe): nothing more is written, and the receiver ends with status 1.
std::atomic<bool> gOutputFailed{false};

void outputFailed(int error) {
  if (gOutputFailed.exchange(true)) return;
  std::fprintf(stderr, "ondeck-receiver: %s\n",
               platform::Error::fromErrno(error, "cannot write the events to standard output")
                   .reason.c_str());
}

// Writes an event's line; the writer flushes its lines once it has caught up.
void writeLine(const receiver::Event& event) {
  if (gOutputFailed) return;
  std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) outputFailed(errno);
}

void flushOutput() {
  if (!gOutputFailed && std::fflush(stdout) != 0) outputFailed(errno);
}

void print(const receiver::Event& event) {
  writeLine(event);
  flushOutput();
}

void handleNextTrack(id, SEL, id message) {
  gState->describe = [message = Ref<>(message)] {
    receiver::Png artwork;
    receiver::Event shown;
    receiver::Event event = gState->describer->nextTrack(message, &artwork, &shown);
    std::lock_guard lock(gState->mutex);
    writeLine(event);
    // Nothing the app sent vanishes from the cards: a track whose artwork
    // is unreadable is shown without it, and any other fault of a message
    // is a line on the app's card.
    if (!shown.is_null()) {
      gState->board.record(shown, nullptr);
    } else if (event["event"] == "error" && event.contains("app") && event["app"].is_string()) {
      gState->board.recordProblem(
          event["app"].get<std::string>(),
          "a message could not be read: " + event["reason"].get<std::string>());
    } else {
      gState->board.record(event, std::move(artwork));
    }
    gState->printed.fetch_add(1);
  };
}

void handleRegister(id, SEL, id message) {
  gState->describe = [message = Ref<>(message)] {
    receiver::Event event = gState->describer->registration(message);
    std::lock_guard lock(gState->mutex);
    writeLine(event);
    gState->printed.fetch_add(1);
  };
}

// The receiver's center answers first, then hands the message's
// description to the writer (also when the call raised after its action),
// and counts the message once it has been answered, so that --count never
// exits between an action and its reply.
void messageReceived(id self, SEL cmd, id notification) {
  struct HandOver {
    ~HandOver() {
      if (gState->describe) gState->writer->push(std::exchange(gState->describe, {}));
    }
  } handOver;
  msgSendSuper<void>(ODCenter::cls(), self, cmd, notification);
  gState->taken.fetch_add(1);
}

// An app's install report: printed and put on the app's card in its place
// among the messages. It is no call, so --count does not count it.
void reportReceived(id notification) {
  Ref<> info = msgSend<Ref<>>(notification, "userInfo"_sel);
  gState->writer->push([info] {
    receiver::Event event = receiver::describeInstallReport(info);
    std::lock_guard lock(gState->mutex);
    writeLine(event);
    gState->board.recordReport(event);
  });
}

// An app's process has left the bus. The watcher sees it on a connection
// of its own, so the closing is posted to this receiver through the
// receiver's own transport: it then comes after every message that the app
// sent before it went, and goes to the writer in that order.
std::string gClosedName;  // a notification name of this receiver's own

void appGone(const std::string& app) {
  Ref<> info = NSDictionary::of({{"app"_ns, NSString::make(app)}});
  msgSend<void>(NSDistributedNotificationCenter::defaultCenter(),
                "postNotificationName:object:userInfo:"_sel, NSString::make(gClosedName), nil,
                info.get());
}

void closedReceived(id notification) {
  Ref<> info = msgSend<Ref<>>(notification, "userInfo"_sel);
  auto* dict = ns_cast<NSDictionary>(info.get());
  auto* app = dict ? ns_cast<NSString>(dict->get("app"_ns)) : nullptr;
  if (!app) return;
  gState->writer->push([app = app->str()] {
    std::lock_guard lock(gState->mutex);
    std::optional<receiver::Card> card = gState->board.card(app);
    if (!card || card->closed) return;
    writeLine(receiver::Event{{"event", "closed"}, {"app", app}});
    gState->board.recordClosed(app);
  });
}

// A name no other process guesses.
std::string privateName() {
  std::random_device random;
  char token[32];
  std::snprintf(token, sizeof token, "%08x%08x", random(), random());
  return std::string("se.quillstone.ondeck.receiver/appClosed/") + token;
}

// The signal that asked the receiver to stop (SIGINT, SIGTERM); 0 while none has.
volatile std::sig_atomic_t gStopSignal = 0;

void askToStop(int signal) {
  gStopSignal = signal;
}

}  // namespace

int main(int argc, char** argv) {
  std::variant<Settings, int> parsed = parse(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  Settings& settings = std::get<Settings>(parsed);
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
  // Lives until the process exits: calls may still arrive then.
  state.writer = new receiver::OrderedWriter(kWaitingEvents, receiver::OrderedWriter::kBackground,
                                             kWriterLinger, flushOutput);
  gState = &state;

  // Skip and Send again, from the page and the players alike.
  receiver::Requests requests(state.board, receiver::Requests::Options{});
  std::unique_ptr<receiver::WebView> web;
  if (settings.http) {
    web = std::make_unique<receiver::WebView>(state.board, requests,
                                              receiver::WebView::Options{*settings.http});
    if (platform::Result<void> started = web->start(); !started) {
      std::fprintf(stderr, "ondeck-receiver: --http: %s\n", started.error().reason.c_str());
      return 1;
    }
  }
  std::unique_ptr<receiver::Mpris> mpris;
  if (settings.mpris) {
    receiver::Mpris::Options options;
    options.ask = [&requests](receiver::Control control, std::string_view app) {
      receiver::Requests::Answer answer = requests.ask(control, std::string(app));
      if (answer.status == 202) return platform::Result<void>();
      return platform::Result<void>(platform::Error{EAGAIN, answer.message});
    };
    mpris = std::make_unique<receiver::Mpris>(std::move(options));
    if (platform::Result<void> started = mpris->start(); !started) {
      std::fprintf(stderr, "ondeck-receiver: --mpris: %s\n", started.error().reason.c_str());
      return 1;
    }
    state.board.onChange([m = mpris.get()](const receiver::Card& card) { m->show(card); });
    state.board.onGone([m = mpris.get()](const receiver::Card& card) { m->retire(card); });
  }
  std::signal(SIGINT, askToStop);
  std::signal(SIGTERM, askToStop);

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
  Ref<> reportObserver = msgSend<Ref<>>(
      NSDistributedNotificationCenter::defaultCenter(),
      "addObserverForName:object:queue:usingBlock:"_sel,
      NSString::make(receiver::kInstallReportName), nil, nil,
      makeBlock<void(id)>([](id notification) { reportReceived(notification); }).get());
  gClosedName = privateName();
  Ref<> closedObserver = msgSend<Ref<>>(
      NSDistributedNotificationCenter::defaultCenter(),
      "addObserverForName:object:queue:usingBlock:"_sel, NSString::make(gClosedName), nil, nil,
      makeBlock<void(id)>([](id notification) { closedReceived(notification); }).get());
  if (!bus::Transport::shared().connected()) {
    std::fprintf(stderr, "ondeck-receiver: cannot reach the session bus at '%s'\n", bus);
    std::_Exit(1);
  }
  receiver::AppWatcher watcher({.gone = appGone});
  if (platform::Result<void> started = watcher.start(); !started) {
    std::fprintf(stderr, "ondeck-receiver: %s\n", started.error().reason.c_str());
    std::_Exit(1);
  }
  {
    std::lock_guard lock(state.mutex);
    if (web) print({{"event", "http"}, {"url", web->url()}});
    print({{"event", "ready"}});
  }
  // The apps that started before the receiver post their reports again, and
  // every app of the registry is asked to send its upcoming track again, so
  // that the apps already running show at once rather than at their next
  // queue change.
  notify_post(receiver::kReportRequestName);
  for (const receiver::KnownApp& app : receiver::knownApps()) {
    receiver::postControl(receiver::Control::kUpdate, app.bundle);
  }

  auto deadline = std::chrono::steady_clock::time_point::max();
  if (settings.timeout > 0) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(settings.timeout));
  }
  long count = settings.count;
  dispatch_main_run_until(
      [&] {
        return gStopSignal != 0 || gOutputFailed ||
               (count > 0 && state.taken.load() >= count && state.printed.load() >= count);
      },
      deadline);

  // What was taken is printed before the receiver goes, for a bounded time
  // (a reader that stopped reading must not keep it from exiting).
  state.writer->drain(std::chrono::seconds(2));
  // Calls may still be arriving on the delivery thread: print nothing more,
  // and leave without running destructors under it. The web view and the
  // players go first (they read the board, which nothing changes now), so
  // that the players' artwork folder goes with them.
  std::lock_guard lock(state.mutex);
  state.board.close();
  web.reset();
  mpris.reset();
  flushOutput();
  if (gOutputFailed) std::_Exit(1);
  std::_Exit(gStopSignal != 0 ? 128 + gStopSignal : 0);
}
