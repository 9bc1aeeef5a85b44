// The client bridge across processes over a private bus: ondeck-post and
// this process send, ondeck-receiver (or a raising callee) takes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "client/Ondeck.h"
#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "notify/notify.h"
#include "support/process/app_processes.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using testsupport::ChildProcess;
using testsupport::programPath;

// Runs the client bridge end to end: child processes and this process exchange messages over a bus
// set up by a global environment, which googletest owns and starts before the first test. A
// message goes from ondeck-post or sendNextTrackMetadata() to an ondeck-receiver child, and the
// JSON line that prints is compared with what was sent; in one test raising-callee takes the
// receiver's place. Sends from this process depend on process-wide settings, such as the main
// bundle identifier and the call timeout, and these outlast the test that set them.
auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

// A receiver that has said it is ready. This process counts it as seen, as
// an app that has had its answer would: every send here waits for its answer.
class ReceiverProcess {
 public:
  explicit ReceiverProcess(std::vector<std::string> args = {})
      : receiver_({.args = std::move(args), .readyWithin = 10s}) {
    // EXPECT, because the fatal ASSERT forms return from the function and cannot be used in a
    // constructor. A receiver that is not ready is reported, and the test goes on.
    EXPECT_TRUE(receiver_.ready());
    EXPECT_EQ(receiver_.startOutput(), std::vector<std::string>{}) << "its first line says so";
    // Tests read lastCallTimedOut() right after a send, which says something about the receiver
    // only if the send waited for an answer.
    ipc::expectReceiver();
  }
  // The next line as printed; empty when none comes in time.
  std::string nextLine(std::chrono::milliseconds deadline = 10s) {
    // Reads the child directly, so the text keeps its key order, which a parsed json object would
    // replace by sorted keys. To the caller a timeout and an empty printed line look the same.
    return receiver_.child().readLine(deadline).value_or("");
  }
  // The next event; an empty object when none comes in time. It prints
  // nothing but events.
  json next(std::chrono::milliseconds deadline = 10s) {
    // The notes are checked after the read, so stray text that came before this event fails the
    // test here and not at some later step.
    json event = receiver_.next(deadline);
    EXPECT_EQ(receiver_.notes(), std::vector<std::string>{}) << "not JSON";
    return event;
  }
  ChildProcess& process() { return receiver_.child(); }

 private:
  // Qualified because inside this class the bare name means the wrapper itself.
  process::ReceiverProcess receiver_;
};

// Options for a tool whose messages are read with its output.
ChildProcess::Options merged(std::vector<std::string> env = {}) {
  ChildProcess::Options o;
  o.env = std::move(env);
  o.mergeStderr = true;
  return o;
}

// Runs ondeck-post to its end; its exit status and output.
struct Posted {
  // An empty optional equals no number, so comparing with 0 also fails when wait() yields no
  // status.
  std::optional<int> status;
  std::string output;
};
Posted runPost(std::vector<std::string> args) {
  ChildProcess post(programPath("ondeck-post"), std::move(args), merged());
  Posted p;
  // Reading comes before waiting: a tool that had filled its output pipe would block on the write
  // and never exit. Each of the two calls has its own limit of 10 s.
  p.output = post.readAll(10s);
  p.status = post.wait(10s);
  return p;
}

// Draws a 180 by 180 picture from the seed, stores it as a PNG and returns its path. The seed is
// also the file name, so it must not contain a slash, and the same seed in the same folder
// overwrites the earlier file.
std::string writeArtwork(const testsupport::TempDir& dir, const char* seed) {
  Ref<UIImage> image = uikit::makeArtwork(seed, 180, 180, 1.0);
  Ref<NSData> png = UIImagePNGRepresentation(image);
  std::string path = dir.path() + "/" + seed + ".png";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // another process opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()),
             static_cast<std::streamsize>(png->length()));
  return path;
}

// Gives the bytes unchanged, without newline translation. A file that cannot be opened gives an
// empty string, just as an empty file does.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each event is printed with its keys in a fixed order, "event" first; the
// artwork folder is made, private, when it is missing.
TEST(ClientAcrossProcesses, DeliversWhatOndeckPostSends) {
  // Declared before the receiver and so destroyed after it: the folder outlives the object that
  // runs the process writing into it.
  testsupport::TempDir files;
  // Neither level below the temporary folder has been made here, so the receiver has to create
  // both "received" and "artwork".
  std::string artworkDir = files.path() + "/received/artwork";
  std::string artwork = writeArtwork(files, "Blue in Green|Miles Davis");
  ReceiverProcess receiver({"--artwork-dir", artworkDir});
  struct stat made {};
  ASSERT_EQ(stat(artworkDir.c_str(), &made), 0) << "the receiver makes its artwork folder";
  EXPECT_TRUE(S_ISDIR(made.st_mode));
  // The mask drops the file type bits, which st_mode also holds; what is left must be access for
  // the owner alone.
  EXPECT_EQ(made.st_mode & 0777, 0700u);

  // The expected event is an ordered_json because that type keeps keys as they were written. A row
  // must therefore list them in the order in which the receiver prints them.
  struct Case {
    const char* name;
    std::vector<std::string> args;  // of ondeck-post
    ordered_json expected;          // the event as printed, without artwork.file
  } const kCases[] = {
      {"a full track",
       {"send", "--app", "com.spotify.client", "--title", "Blue in Green", "--subtitle",
        "Miles Davis", "--skipable", "no", "--artwork", artwork},
       {{"event", "next"},
        {"app", "com.spotify.client"},
        {"title", "Blue in Green"},
        {"subtitle", "Miles Davis"},
        {"skipable", false},
        {"artwork", {{"bytes", readFile(artwork).size()}, {"width", 180}, {"height", 180}}}}},
      {"a title alone, with quotes and a newline",
       {"send", "--app", "com.anghami.anghami", "--title", "Say \"hi\"\n\\ ok ☺"},
       {{"event", "next"}, {"app", "com.anghami.anghami"}, {"title", "Say \"hi\"\n\\ ok ☺"}}},
      {"the empty send",
       {"send", "--app", "com.apple.Music", "--empty"},
       {{"event", "none"}, {"app", "com.apple.Music"}}},
      {"the register message",
       {"register", "--app", "com.spotify.client"},
       {{"event", "register"}, {"app", "com.spotify.client"}}},
  };
  // All rows share one receiver, so each must consume the line it caused; a line left over would
  // be taken for the answer to the next row.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Posted p = runPost(row.args);
    EXPECT_EQ(p.status, 0) << p.output;
    // Each ondeck-post leaves the bus when done, and the receiver then says
    // that the app it sent as has closed: not what this test looks at.
    std::string line = receiver.nextLine();
    while (line.starts_with(R"({"event":"closed",)")) line = receiver.nextLine();
    // A copy, since the path of the artwork file is known only from the event and is filled in per
    // row.
    ordered_json expected = row.expected;
    // Parses without exceptions: text that is not JSON becomes a discarded value, for which
    // contains() is false, and the text comparison at the end of the loop then reports the line.
    json event = json::parse(line, nullptr, false);
    if (event.contains("artwork")) {
      std::string file = event["artwork"].value("file", "");
      EXPECT_EQ(readFile(file), readFile(artwork)) << "the PNG written is the PNG sent";
      // Inserted now, "file" becomes the last key of "artwork", after bytes, width and height, and
      // the printed line must have it there too.
      expected["artwork"]["file"] = file;
    }
    // Compares text rather than values, so key order and escaping count as well. The newline in
    // the second row's title has to appear as a backslash and an n, which keeps the event on one
    // line, while the smiley stays unescaped.
    EXPECT_EQ(line, expected.dump());
  }
}

// The exit statuses in these tests tell failures apart: 1 when the bus or a receiver does not
// respond, 2 for arguments that are refused, 3 when the preference file switches the app off.
TEST(ClientAcrossProcesses, OndeckPostGivesUpWithoutAReceiver) {
  Posted p = runPost({"send", "--app", "com.spotify.client", "--title", "Nobody listens"});
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.output.find("no receiver answered"), std::string::npos) << p.output;
}

// Rows with status 2 are refused because of their arguments; rows with status 1 have valid
// arguments and fail on the bus. /dev/zero is there because reading it to its end would never
// finish, so the tool has to look at the kind of file first.
TEST(ClientAcrossProcesses, ToolsExplainThemselvesAndRefuseBadArguments) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* says;                   // a part of what it prints
    // The default lets a row leave this out; only the rows about an unreachable bus replace the
    // address that the child would otherwise inherit.
    std::vector<std::string> env = {};  // on top of ours
  } const kCases[] = {
      {"receiver help", "ondeck-receiver", {"--help"}, 0, "usage: ondeck-receiver"},
      {"receiver version",
       "ondeck-receiver",
       {"--version"},
       0,
       "ondeck-receiver (Ondeck) " ONDECK_VERSION "\n"},
      {"post version",
       "ondeck-post",
       {"--version"},
       0,
       "ondeck-post (Ondeck) " ONDECK_VERSION "\n"},
      {"host version",
       "ondeck-host",
       {"--version"},
       0,
       "ondeck-host (Ondeck) " ONDECK_VERSION "\n"},
      {"launcher version", "ondeck", {"--version"}, 0, "ondeck (Ondeck) " ONDECK_VERSION "\n"},
      {"post help", "ondeck-post", {"--help"}, 0, "usage: ondeck-post"},
      {"receiver, unknown option", "ondeck-receiver", {"--loud"}, 2, "unknown option '--loud'"},
      {"receiver, bad count", "ondeck-receiver", {"--count", "two"}, 2, "--count"},
      {"receiver, web view on another machine's reach",
       "ondeck-receiver",
       {"--http", "0.0.0.0:8080"},
       2,
       "add --http-public to allow it"},
      {"receiver, web view port", "ondeck-receiver", {"--http", "web"}, 2, "not 'web'"},
      {"receiver, artwork folder that is a file",
       "ondeck-receiver",
       {"--artwork-dir", "/etc/hostname"},
       2,
       "--artwork-dir: '/etc/hostname' is not a folder"},
      {"receiver, artwork folder under a file",
       "ondeck-receiver",
       {"--artwork-dir", "/etc/hostname/artwork"},
       2,
       "cannot make the folder '/etc/hostname/artwork'"},
      {"post, no command", "ondeck-post", {}, 2, "a command is needed"},
      {"post, unknown command", "ondeck-post", {"shout"}, 2, "unknown command 'shout'"},
      {"post, send without app", "ondeck-post", {"send", "--title", "x"}, 2, "needs --app"},
      {"post, skipable maybe",
       "ondeck-post",
       {"send", "--app", "a.b", "--skipable", "maybe"},
       2,
       "yes or no"},
      {"post, empty with a title",
       "ondeck-post",
       {"send", "--app", "a.b", "--empty", "--title", "x"},
       2,
       "--empty sends no track"},
      {"post, artwork missing",
       "ondeck-post",
       {"send", "--app", "a.b", "--artwork", "/no/file.png"},
       2,
       "cannot read the artwork file"},
      {"post, artwork not a PNG",
       "ondeck-post",
       {"send", "--app", "a.b", "--artwork", "/etc/hostname"},
       2,
       "is not a PNG"},
      {"post, skip without bundle", "ondeck-post", {"skip"}, 2, "exactly one BUNDLE"},
      {"post, skip with two bundles",
       "ondeck-post",
       {"skip", "--app", "a.b", "c.d"},
       2,
       "exactly one BUNDLE"},
      {"post, artwork that is a folder",
       "ondeck-post",
       {"send", "--app", "a.b", "--artwork", "/tmp"},
       2,
       "cannot read the artwork file '/tmp': not a regular file"},
      {"post, artwork without end",
       "ondeck-post",
       {"send", "--app", "a.b", "--artwork", "/dev/zero"},
       2,
       "cannot read the artwork file '/dev/zero': not a regular file"},
      // No receiver runs here.
      {"post, a bound below a millisecond is still a bound",
       "ondeck-post",
       {"send", "--app", "a.b", "--empty", "--timeout", "0.0001"},
       1,
       "no receiver answered"},
      // An address where no bus listens stands for a bus that cannot be reached.
      {"post, skip with the bus unreachable",
       "ondeck-post",
       {"skip", "a.b"},
       1,
       "cannot reach the session bus",
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}},
      {"receiver, bus unreachable",
       "ondeck-receiver",
       {},
       1,
       "cannot reach the session bus",
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ChildProcess tool(programPath(row.program), row.args, merged(row.env));
    std::string output = tool.readAll(10s);
    EXPECT_EQ(tool.wait(10s), row.status);
    EXPECT_NE(output.find(row.says), std::string::npos) << output;
  }
}

// A second receiver on a port that one already serves fails, instead of
// sharing the port with it.
TEST(ClientAcrossProcesses, AReceiverOnATakenPortFails) {
  // With port 0 the system picks a free port, so the test does not depend on a fixed one. The
  // number chosen is known only from the url in the receiver's first line.
  ChildProcess first(programPath("ondeck-receiver"), {"--http", "0"});
  // No line in time counts as an empty object, which makes the url empty. The ASSERT then ends the
  // test before substr() is asked for a position beyond the end.
  json listening = json::parse(first.readLine(10s).value_or("{}"), nullptr, false);
  std::string url = listening.value("url", "");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << listening;
  std::string port = url.substr(17, url.size() - 18);

  // The first receiver is still in scope here and keeps the port while the second one asks for it.
  ChildProcess second(programPath("ondeck-receiver"), {"--http", port}, merged());
  std::string output = second.readAll(10s);
  EXPECT_EQ(second.wait(10s), 1) << output;
  EXPECT_NE(output.find("cannot listen on 127.0.0.1:" + port + ": the port is in use"),
            std::string::npos)
      << output;
}

// Covers a variable that is missing altogether. An address at which nothing listens is a different
// case with a different message, covered by the rows about an unreachable bus.
TEST(ClientAcrossProcesses, ToolsRefuseToRunWithoutASessionBus) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
  } const kCases[] = {
      {"receiver", "ondeck-receiver", {}},
      {"send", "ondeck-post", {"send", "--app", "a.b", "--empty"}},
      {"skip", "ondeck-post", {"skip", "a.b"}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ChildProcess::Options options = merged();
    // Entries in env are added to the inherited environment, so they could change the address but
    // not take it away.
    options.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"};
    ChildProcess tool(programPath(row.program), row.args, options);
    std::string output = tool.readAll(10s);
    EXPECT_EQ(tool.wait(10s), 1);
    EXPECT_NE(output.find("DBUS_SESSION_BUS_ADDRESS is not set"), std::string::npos) << output;
  }
}

TEST(ClientAcrossProcesses, OndeckPostSwitchedOffByThePreferenceFileSendsNothing) {
  testsupport::TempDir root;
  // The preferences folder as seen from PLATFORM_ROOT: the tool is started with the temporary
  // folder as that root, so the file written here is the one it finds.
  std::string dir = root.path() + "/var/mobile/Library/Preferences";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream(dir + "/se.quillstone.ondeck.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
         "<key>com.spotify.client</key><false/></dict></plist>";
  ReceiverProcess receiver;
  ChildProcess post(programPath("ondeck-post"), {"register", "--app", "com.spotify.client"},
                    merged({"PLATFORM_ROOT=" + root.path()}));
  std::string output = post.readAll(10s);
  // Waiting for the exit also fixes the order: the first tool is gone before the second one sends.
  EXPECT_EQ(post.wait(10s), 3) << output;
  // The next thing the receiver hears is the send behind it, not a register message.
  EXPECT_EQ(runPost({"send", "--app", "com.other", "--empty"}).status, 0);
  EXPECT_EQ(receiver.next().value("event", ""), "none");
}

// Calls the center directly, so a row can pass any object as the message, or none. Each call must
// be answered as well as reported, because a caller left without an answer stops waiting on its
// next send, as the test with the raising callee shows.
TEST(ClientAcrossProcesses, ReportsMalformedMessagesAndStillAnswers) {
  ReceiverProcess receiver;
  Ref<> center = msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, "se.quillstone.ondeck"_ns);
  // Long enough to hold the eight-byte PNG signature but with other values in its place.
  Ref<NSData> notPng = NSData::make(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Wraps the metadata in a message with a valid app, so that the reason reported can come only
  // from the metadata.
  auto msg = [](id metadata) {
    return NSDictionary::of({{"app"_ns, "com.example"_ns}, {"metadata"_ns, metadata}});
  };
  struct Case {
    const char* name;
    SEL selector;
    Ref<> args;
    const char* reason;
  } const kCases[] = {
      {"arguments not a dictionary", "handleIncomingNextTrackMessage:"_sel, "hello"_ns,
       "the message is not a dictionary"},
      {"no arguments", "handleIncomingNextTrackMessage:"_sel, nullptr, "the message is missing"},
      {"metadata not a dictionary", "handleIncomingNextTrackMessage:"_sel, msg("title"_ns),
       "metadata is not a dictionary"},
      {"a title that is a number", "handleIncomingNextTrackMessage:"_sel,
       msg(NSDictionary::of({{"title"_ns, NSNumber::withLongLong(3)}})), "title is not a string"},
      {"skipable that is a string", "handleIncomingNextTrackMessage:"_sel,
       msg(NSDictionary::of({{"skipable"_ns, "yes"_ns}})), "skipable is not a number"},
      {"artwork that is not a PNG", "handleIncomingNextTrackMessage:"_sel,
       msg(NSDictionary::of({{"artwork"_ns, notPng}})), "artwork is not a PNG image"},
      {"artwork that is a string", "handleIncomingNextTrackMessage:"_sel,
       msg(NSDictionary::of({{"artwork"_ns, "png"_ns}})), "artwork is not data"},
      {"an app that is a number", "handleIncomingRegisterMessage:"_sel,
       NSDictionary::of({{"app"_ns, NSNumber::withLongLong(1)}}), "app is not a string"},
      {"a register message without app", "handleIncomingRegisterMessage:"_sel, NSDictionary::make(),
       "the message has no app"},
  };
  // A generous limit, so that a timeout below means a missing answer and not a slow machine.
  ipc::setCallTimeout(5s);
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    msgSend<Ref<>>(center, "callExternalMethod:withArguments:"_sel, row.selector, row.args);
    // Has to be read before the next send, since it tells about the last call only.
    EXPECT_FALSE(ipc::lastCallTimedOut()) << "the receiver answers a malformed message too";
    json event = receiver.next();
    EXPECT_EQ(event.value("event", ""), "error");
    EXPECT_EQ(event.value("reason", ""), row.reason);
    EXPECT_EQ(event.value("message", ""), sel_getName(row.selector));
  }
  // And it goes on.
  sendNextTrackMetadata(nil);
  // Nil metadata is the empty send, reported as "none" just like ondeck-post with --empty.
  EXPECT_EQ(receiver.next().value("event", ""), "none");
}

// Eight threads send 500 messages each, 4000 in all, while the main thread reads the events.
// Reading alongside matters: with nobody emptying the pipe, the receiver could block on its output
// and leave the senders without progress.
TEST(ClientAcrossProcesses, DeliversEveryConcurrentSendToItsOwnCaller) {
  constexpr int kThreads = 8, kSends = 500;
  ReceiverProcess receiver({"--count", std::to_string(kThreads * kSends)});
  // Set once before the threads start, as the identifier belongs to the whole process.
  NSBundleSetMainBundleIdentifier("com.example.crowd");
  ipc::setCallTimeout(10s);  // what is checked here is delivery, not speed
  std::atomic<int> unanswered{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t. The counter can
    // be captured by reference because it lives until after the threads are joined.
    senders.emplace_back([t, &unanswered] {
      for (int i = 0; i < kSends; ++i) {
        Ref<NSMutableDictionary> track = NSMutableDictionary::make();
        // Thread and index together make each title unique: thread 3 sends "3/0" to "3/499".
        track->set(kTitle, NSString::make(std::to_string(t) + "/" + std::to_string(i)));
        sendNextTrackMetadata(track);
        if (ipc::lastCallTimedOut()) ++unanswered;
      }
    });
  }
  std::set<std::string> titles;
  for (int n = 0; n < kThreads * kSends; ++n) {
    json event = receiver.next();
    // Leaves the loop instead of the test. An ASSERT would return past the joins, and destroying a
    // std::thread that is still joinable terminates the program.
    if (event.value("event", "") != "next") {
      ADD_FAILURE() << "event " << n << ": " << event.dump();
      break;
    }
    titles.insert(event.value("title", ""));
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(unanswered.load(), 0) << "every send returned on its own reply";
  // The set drops repeats, so 4000 events with 4000 different titles leave no room for a lost or
  // doubled message.
  EXPECT_EQ(titles.size(), size_t{kThreads * kSends}) << "each message arrived once";
  EXPECT_EQ(receiver.process().wait(10s), 0) << "--count ends it";
  // The timeout is process-wide; later tests get the default back.
  ipc::setCallTimeout(ipc::kDefaultCallTimeout);
}

TEST(ClientAcrossProcesses, ACalleeWhoseActionRaisesGoesOn) {
  ChildProcess callee(programPath("raising-callee"), {});
  // The callee prints this only after it has registered its action, so a send made earlier could
  // find nobody there.
  ASSERT_EQ(callee.readLine(10s), "ready");
  ipc::expectReceiver();  // the first send waits for its answer, which does not come
  NSBundleSetMainBundleIdentifier("com.example.raise");
  // Sends one title and returns true if the call was answered within the current timeout.
  auto send = [](const char* title) {
    Ref<NSMutableDictionary> track = NSMutableDictionary::make();
    track->set(kTitle, NSString::make(title));
    sendNextTrackMetadata(track);
    return !ipc::lastCallTimedOut();
  };
  // This call is expected to run into its limit, so a short one keeps the test quick.
  ipc::setCallTimeout(200ms);
  EXPECT_FALSE(send("boom")) << "an action that raises answers nothing";
  ipc::setCallTimeout(5s);
  // After an unanswered call the next is posted without waiting; the
  // callee takes it, and its answer brings the wait back.
  EXPECT_FALSE(send("after"));
  // Shows that the message was delivered although nobody waited for it, and that the callee
  // survived the raise. "boom" leaves no line of its own, since the action raises before it
  // prints.
  EXPECT_EQ(callee.readLine(10s), "took after");
  bool answered = false;
  // The answer that restores waiting arrives at its own pace, so this polls: at most 100 sends
  // with 20 ms pauses, about 2 s of pauses in all.
  for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
    answered = send("again");
    if (!answered) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(answered);
  ipc::setCallTimeout(ipc::kDefaultCallTimeout);
}

TEST(ClientAcrossProcesses, OndeckPostPostsControlNotifications) {
  struct Case {
    const char* name;
    const char* command;
    const char* notification;
  } const kCases[] = {
      {"skip", "skip", "se.quillstone.ondeck/skipNext/com.apple.Music"},
      {"update", "update", "se.quillstone.ondeck/manualUpdate/com.apple.Music"},
  };
  for (const Case& row : kCases) {
    for (bool withApp : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (withApp ? " --app BUNDLE" : " BUNDLE"));
      // Shared with the block, so the counter stays valid even if the block is released later than
      // this round. Each round has a fresh one, so an earlier notification cannot count for it.
      auto ran = std::make_shared<std::atomic<int>>(0);
      int token = -1;
      // Registered before the tool runs, because a notification reaches only those already
      // registered for its name.
      notify_register_dispatch(row.notification, &token, dispatch_get_main_queue(),
                               makeBlock<void(int)>([ran](int) { ++*ran; }));
      std::vector<std::string> args{row.command, "com.apple.Music"};
      // Goes in right after the command, giving "skip --app com.apple.Music"; both spellings must
      // post the same name.
      if (withApp) args.insert(args.begin() + 1, "--app");
      Posted p = runPost(args);
      EXPECT_EQ(p.status, 0) << p.output;
      // The handler is queued on the main queue, which runs only while this call drives it;
      // sleeping instead would leave the count at 0.
      EXPECT_TRUE(dispatch_main_run_until([&] { return ran->load() == 1; }, 10s));
      // The next round registers the same name again, so this registration must not remain.
      notify_cancel(token);
    }
  }
}

}  // namespace

namespace {

// The receiver answers each call before it describes it; whatever it has
// answered is printed before it goes, also when it is stopped by a signal
// while descriptions still wait.
TEST(ClientAcrossProcesses, AReceiverStoppedBySignalPrintsEveryMessageItAnswered) {
  constexpr int kSends = 20;
  ReceiverProcess receiver;
  NSBundleSetMainBundleIdentifier("com.example.stop");
  // A large picture makes describing slower than answering.
  Ref<NSData> png = UIImagePNGRepresentation(uikit::makeArtwork("stop", 512, 512, 1.0));
  int answered = 0;
  for (int i = 0; i < kSends; ++i) {
    Ref<NSMutableDictionary> track = NSMutableDictionary::make();
    track->set(kTitle, NSString::make("t" + std::to_string(i)));
    track->set(kArtwork, png);
    sendNextTrackMetadata(track);
    if (!ipc::lastCallTimedOut()) ++answered;
  }
  // Sent straight after the last answer, when descriptions are most likely to be still waiting.
  receiver.process().kill(SIGTERM);
  int printed = 0;
  // Ends at the first event that is not "next", which includes the empty object returned when
  // nothing more comes.
  for (json event = receiver.next(); event.value("event", "") == "next"; event = receiver.next()) {
    // The titles must come in the order sent, t0 to t19, so a gap or a swap shows up at once.
    EXPECT_EQ(event.value("title", ""), "t" + std::to_string(printed));
    ++printed;
  }
  EXPECT_EQ(answered, kSends);
  EXPECT_EQ(printed, answered) << "answered messages were not printed";
  // By the shells' convention a program ended by a signal has status 128 plus its number; SIGTERM
  // is 15, so 143.
  EXPECT_EQ(receiver.process().wait(10s), 128 + SIGTERM);
}

}  // namespace
