// The client bridge in one process: constants and names, the gate and the
// preference file, control-notification registrations, and the messages
// that reach a receiver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "client/Ondeck.h"
#include "client/request_gate.h"
#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "notify/notify.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/ipc/ipc_test_support.h"

namespace {

using namespace std::chrono_literals;
using ipctest::waitUntil;

// These tests run on the in-process transport.
[[maybe_unused]] const int kNoBus = (unsetenv("DBUS_SESSION_BUS_ADDRESS"), 0);

// Turns nil into readable text, so a missing dictionary entry fails a comparison and prints
// "(nil)".
std::string str(id s) {
  return s ? NSDescription(s) : std::string("(nil)");
}

// A receiver in this process: the two actions, recording their messages.
class Receiver {
 public:
  // Both actions go to one target, so taken() lists register and track messages together, in the
  // order they came. While a Receiver exists, sends from this process get an answer.
  Receiver() {
    center_ = msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, "se.quillstone.ondeck"_ns);
    msgSend<void>(center_, "addTarget:action:"_sel, target_.object(),
                  "handleIncomingNextTrackMessage:"_sel);
    msgSend<void>(center_, "addTarget:action:"_sel, target_.object(),
                  "handleIncomingRegisterMessage:"_sel);
  }
  std::vector<ipctest::Taken> taken() const { return target_.taken(); }

 private:
  // Declared before `center_` and so destroyed after it: the reference to the center is dropped
  // while the target still exists.
  ipctest::Target target_;
  Ref<> center_;
};

// The receiver's actions are the test target's "nothing:" under the
// protocol's names.
[[maybe_unused]] const bool kActions = [] {
  // Runs during static initialisation, before any test makes a Receiver. The reference keeps the
  // object alive after the temporary Target has gone.
  Ref<> any = ipctest::Target().object();
  Class cls = object_getClass(any);
  IMP nothing = class_getMethodImplementation(cls, "nothing:"_sel);
  // A method implementation receives the selector it was called by, so one function can serve both
  // names and still tell them apart. "v@:@" stands for a void method with self, the selector and
  // one object.
  class_addMethod(cls, "handleIncomingNextTrackMessage:"_sel, nothing, "v@:@");
  class_addMethod(cls, "handleIncomingRegisterMessage:"_sel, nothing, "v@:@");
  return true;
}();

// Each test runs as one app, with a preference directory of its own. The environment, the bundle
// identifier and the call timeout belong to the whole process, so SetUp sets them again for every
// test.
class Client : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paths such as /var/mobile/... are looked up below this directory, which keeps the tests away
    // from the machine's real files.
    setenv("PLATFORM_ROOT", root_.path().c_str(), 1);
    NSBundleSetMainBundleIdentifier("com.spotify.client");
    // Long enough for a receiver in this process to answer. Tests that expect no answer shorten it
    // themselves, and TearDown puts the default back.
    ipc::setCallTimeout(5s);
  }
  void TearDown() override {
    ipc::setCallTimeout(ipc::kDefaultCallTimeout);
    unsetenv("PLATFORM_ROOT");
  }
  // The path as the file system sees it, with the root in front. Code that goes through the
  // platform layer uses the same path without the root.
  std::string preferencesFile() const {
    return root_.path() + "/var/mobile/Library/Preferences/se.quillstone.ondeck.plist";
  }
  void writePreferences(const std::string& text) {
    std::string dir = root_.path() + "/var/mobile/Library/Preferences";
    std::string cmd = "mkdir -p '" + dir + "'";
    // ASSERT returns from this helper only, so a test goes on after a failed mkdir, already marked
    // as failed.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the gate reads it. An empty text still creates the file.
    std::ofstream(preferencesFile(), std::ios::binary | std::ios::trunc) << text;
  }
  void writeBinaryPreferences(id dictionary) {
    // Called for its side effect of making the directory. The empty file it leaves is replaced by
    // the write that follows.
    writePreferences("");
    ASSERT_TRUE(NSWritePropertyListFile(
        dictionary, "/var/mobile/Library/Preferences/se.quillstone.ondeck.plist",
        plist::Format::kBinary));
  }

  testsupport::TempDir root_;
};

// Puts a complete XML property list around `body`, so that a test row shows only the part that
// matters to it.
std::string xmlPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">" +
         body + "</plist>\n";
}

// Other processes match on these exact strings, so a changed value would cut the client off from
// its receiver without any compile error.
TEST_F(Client, ExportsTheProtocolsConstants) {
  struct Case {
    const char* name;
    NSString* value;
    const char* expected;
  } const kCases[] = {
      {"kShowOndeck", kShowOndeck, "se.quillstone.ondeck/showOndeck"},
      {"kHideOndeck", kHideOndeck, "se.quillstone.ondeck/hideOndeck"},
      {"kUpdateLabels", kUpdateLabels, "se.quillstone.ondeck/updateLabels"},
      {"kApp", kApp, "app"},
      {"kMetadata", kMetadata, "metadata"},
      {"kTitle", kTitle, "title"},
      {"kSubtitle", kSubtitle, "subtitle"},
      {"kSkipable", kSkipable, "skipable"},
      {"kArtwork", kArtwork, "artwork"},
      {"kSkipNext", kSkipNext, "skipNext"},
      {"kManualUpdate", kManualUpdate, "manualUpdate"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Fatal, because the next line calls a method through the pointer.
    ASSERT_NE(row.value, nullptr);
    EXPECT_EQ(row.value->str(), row.expected);
  }
}

TEST_F(Client, GatesOnTheBundleIdentifierAndThePreferenceFile) {
  // Two conditions hold the gate. The asked identifier must equal the host's exactly, including
  // case. The file closes it only where the app's own entry reads as false: <false/>, the number 0
  // or the string "NO". A missing entry, a value of an unsuitable type, a root that is no
  // dictionary or an unreadable file all leave it open.
  struct Case {
    const char* name;
    const char* host;   // the running app's bundle identifier (nullptr: none)
    const char* asked;  // what the adapter asks for (nullptr: nil)
    int file;           // 0: no file, 1: XML text below, 2: binary of the dictionary below
    std::string xml;    // the file's text when file == 1
    bool expected;
  } const kCases[] = {
      {"same app, no file", "com.spotify.client", "com.spotify.client", 0, "", true},
      {"nil asked", "com.spotify.client", nullptr, 0, "", false},
      {"no host identifier", nullptr, "com.spotify.client", 0, "", false},
      {"differs only in case", "com.spotify.client", "com.Spotify.client", 0, "", false},
      {"another app", "com.spotify.client", "com.anghami.anghami", 0, "", false},
      {"switched off", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<dict><key>com.spotify.client</key><false/></dict>"), false},
      {"switched on", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<dict><key>com.spotify.client</key><true/></dict>"), true},
      {"another app switched off", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<dict><key>com.anghami.anghami</key><false/></dict>"), true},
      {"the off app's gate, for that app", "com.anghami.anghami", "com.anghami.anghami", 1,
       xmlPlist("<dict><key>com.anghami.anghami</key><false/></dict>"), false},
      {"a string NO", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<dict><key>com.spotify.client</key><string>NO</string></dict>"), false},
      {"a string yes", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<dict><key>com.spotify.client</key><string>yes</string></dict>"), true},
      {"the number 0", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<dict><key>com.spotify.client</key><integer>0</integer></dict>"), false},
      {"data cannot say NO", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<dict><key>com.spotify.client</key><data>AA==</data></dict>"), true},
      {"a root array", "com.spotify.client", "com.spotify.client", 1,
       xmlPlist("<array><string>com.spotify.client</string></array>"), true},
      {"garbage", "com.spotify.client", "com.spotify.client", 1, "not a property list", true},
      {"an empty file", "com.spotify.client", "com.spotify.client", 1, "", true},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // All rows share one directory, so the file of the row before has to go. Where there is none
    // the call fails, which does not matter.
    std::remove(preferencesFile().c_str());
    if (row.file == 1) writePreferences(row.xml);
    NSBundleSetMainBundleIdentifier(row.host);
    // The temporary string lives until the end of the full expression, so the raw pointer stays
    // valid during the call.
    EXPECT_EQ(shouldInitClient(row.asked ? NSString::make(row.asked).get() : nullptr),
              row.expected);
  }
}

TEST_F(Client, ReadsABinaryPreferenceFile) {
  struct Case {
    const char* name;
    bool value;
  } const kCases[] = {{"off", false}, {"on", true}};
  // The second row overwrites the file of the first in the same process, so a gate that remembered
  // its first answer would fail on "on".
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    writeBinaryPreferences(
        NSDictionary::of({{"com.spotify.client"_ns, NSNumber::withBool(row.value)}}));
    EXPECT_EQ(shouldInitClient("com.spotify.client"_ns), row.value);
  }
}

TEST_F(Client, SendsTheUpcomingTrackUnderTheAppsIdentifier) {
  // Made before the first send, so that each send waits for this receiver's answer. When a send
  // returns, its message is already in taken().
  Receiver receiver;
  Ref<NSMutableDictionary> track = NSMutableDictionary::make();
  track->set(kTitle, "Blue in Green"_ns);
  track->set(kSubtitle, "Miles Davis"_ns);
  track->set(kSkipable, NSNumber::withBool(true));
  track->set(kArtwork, NSData::make(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  sendNextTrackMetadata(track);
  // Sending nil is a valid message of its own, and it must still name the app.
  sendNextTrackMetadata(nil);
  auto taken = receiver.taken();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].action, "handleIncomingNextTrackMessage:");
  auto* message = ns_cast<NSDictionary>(taken[0].argument);
  // The argument comes in as a plain object. The cast and this check make sure it is a dictionary
  // before its entries are read.
  ASSERT_NE(message, nullptr);
  // Exactly the app and the metadata, so nothing else slipped into the message.
  EXPECT_EQ(message->count(), 2u);
  EXPECT_EQ(str(message->get(kApp)), "com.spotify.client");
  EXPECT_TRUE(msgSend<BOOL>(message->get(kMetadata), "isEqual:"_sel, track));

  // The empty send: the app alone.
  auto* empty = ns_cast<NSDictionary>(taken[1].argument);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count(), 1u);
  EXPECT_EQ(str(empty->get(kApp)), "com.spotify.client");
}

TEST_F(Client, ReadsTheBundleIdentifierAtEverySend) {
  Receiver receiver;
  // SetUp has already set the second identifier. A client that read it once and kept it would send
  // the same app both times.
  for (const char* app : {"com.apple.Music", "com.spotify.client"}) {
    NSBundleSetMainBundleIdentifier(app);
    sendNextTrackMetadata(nil);
  }
  auto taken = receiver.taken();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(str(ns_cast<NSDictionary>(taken[0].argument)->get(kApp)), "com.apple.Music");
  EXPECT_EQ(str(ns_cast<NSDictionary>(taken[1].argument)->get(kApp)), "com.spotify.client");
}

TEST_F(Client, ReturnsFromASendThatNobodyAnswers) {
  // There is no Receiver in this test, so the send runs into its bound. 30 ms keeps that short.
  ipc::setCallTimeout(30ms);
  sendNextTrackMetadata(nil);
  EXPECT_TRUE(ipc::lastCallTimedOut());
}

TEST_F(Client, SendsWhatTheBusCannotCarryInAFormItCan) {
  Receiver receiver;
  // An object with no property list form at all, used below as a title.
  Ref<> plainObject = msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel);
  struct Case {
    const char* name;
    Ref<> title;          // sent under kTitle
    // Bytes that are not valid text arrive as U+FFFD, written here as EF BF BD. The literal for
    // "a", U+FFFD, "b" is split in two because a hex escape takes in every hex digit that follows,
    // and "b" is one.
    const char* arrives;  // the title the receiver gets; null: no title
  } const kCases[] = {
      {"a NUL byte", NSString::make(std::string("a\0b", 3)),
       "a\xEF\xBF\xBD"
       "b"},
      {"ill-formed UTF-8", NSString::make("caf\xE9"), "caf\xEF\xBF\xBD"},
      {"plain text, unchanged", NSString::make("Blue in Green"), "Blue in Green"},
      {"no property list", plainObject, nullptr},
      {"an unsigned number beyond a property list", NSNumber::withUnsignedLongLong(~0ull), nullptr},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSMutableDictionary> track = NSMutableDictionary::make();
    track->set(kTitle, row.title);
    // The length is given because the text holds a NUL: 5 + 1 + 5 = 11 bytes. This entry is in
    // every row and shows that a bad title does not cost the track its other entries.
    track->set(kSubtitle, NSString::make(std::string("Miles\0Davis", 11)));
    track->set(NSNumber::withLongLong(7), "a key that is no string"_ns);
    sendNextTrackMetadata(track);
    // The receiver answered, so the message did go out: the unsuitable entries were replaced or
    // dropped before sending and the message was not refused as a whole.
    EXPECT_FALSE(ipc::lastCallTimedOut());
  }
  auto taken = receiver.taken();
  ASSERT_EQ(taken.size(), std::size(kCases));
  for (size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    auto* message = ns_cast<NSDictionary>(taken[i].argument);
    ASSERT_NE(message, nullptr);
    auto* metadata = ns_cast<NSDictionary>(message->get(kMetadata));
    ASSERT_NE(metadata, nullptr) << "the track still arrives";
    EXPECT_EQ(str(metadata->get(kSubtitle)),
              "Miles\xEF\xBF\xBD"
              "Davis");
    // With a title that can be carried, two entries are left, title and subtitle. Without one,
    // only the subtitle is. In both cases the entry under the number key is gone.
    if (kCases[i].arrives) {
      EXPECT_EQ(str(metadata->get(kTitle)), kCases[i].arrives);
      EXPECT_EQ(metadata->count(), 2u) << "the entry with a number for a key is left out";
    } else {
      EXPECT_EQ(metadata->get(kTitle), nil);
      EXPECT_EQ(metadata->count(), 1u);
    }
  }
}

TEST_F(Client, RaisesNothingWhateverItIsGiven) {
  // A number passed where the signature asks for a string. Objective-C callers can do this through
  // an untyped pointer, so the entry points must check the object's class themselves and answer
  // NO.
  Ref<> number = NSNumber::withLongLong(1);
  EXPECT_FALSE(shouldInitClient(reinterpret_cast<NSString*>(number.get())));
  EXPECT_FALSE(initClient(reinterpret_cast<NSString*>(number.get()), nullptr, nullptr));
  EXPECT_FALSE(initClientNotify(reinterpret_cast<NSString*>(number.get()), nil, nil));
  ipc::setCallTimeout(30ms);
  // A dictionary the bus would refuse as nested too deep still leaves.
  Ref<> deep = NSString::make("bottom");
  // 100 arrays, one inside the other, around a string. The sends below have no expectation on a
  // result: an exception out of either would fail the test.
  for (int i = 0; i < 100; ++i) deep = NSArray::of({deep.get()});
  sendNextTrackMetadata(deep);
  sendNextTrackMetadata(number);
}

TEST_F(Client, AfterASendNobodyAnsweredLaterSendsPostWithoutWaiting) {
  {
    Receiver receiver;  // registering here: sends wait for their answer
    sendNextTrackMetadata(nil);
    ASSERT_FALSE(ipc::lastCallTimedOut());
  }
  // It is gone: the next send waits out its bound.
  ipc::setCallTimeout(30ms);
  // The first send after the receiver has gone cannot know that and must wait its full 30 ms. Only
  // its timeout lets the later ones skip the wait.
  auto waited = std::chrono::steady_clock::now();
  sendNextTrackMetadata(nil);
  ASSERT_TRUE(ipc::lastCallTimedOut());
  EXPECT_GE(std::chrono::steady_clock::now() - waited, 30ms);
  // Were the next sends to wait for their bound, this would take minutes.
  ipc::setCallTimeout(60s);
  // The name is made of "ODCenter-", the center's name, a hyphen and the action. The spy sees the
  // posts without answering them, so to the client there is still no receiver.
  ipctest::Spy posted("ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:"_ns);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    sendNextTrackMetadata(nil);
    // A send that did not wait still reports that it got no answer.
    EXPECT_TRUE(ipc::lastCallTimedOut());
  }
  // Three waits of 60 s each would take 180 s, so staying under 30 s shows that none of the sends
  // waited, even on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_TRUE(waitUntil([&] { return posted.count() == 3; })) << "each one is still posted";
  // A receiver registering here brings the wait, and the answers, back.
  Receiver receiver;
  sendNextTrackMetadata(nil);
  EXPECT_FALSE(ipc::lastCallTimedOut());
  // The new receiver got only the send made after it registered; the earlier unanswered ones are
  // not delivered late.
  EXPECT_EQ(receiver.taken().size(), 1u);
}

// Counts the runs of handlers and callbacks, by name.
struct Runs {
  std::mutex mutex;
  std::vector<std::string> names;
  std::thread::id lastThread;
  void add(const std::string& n) {
    std::lock_guard lock(mutex);
    names.push_back(n);
    lastThread = std::this_thread::get_id();
  }
  size_t count(const std::string& n) {
    std::lock_guard lock(mutex);
    return std::count(names.begin(), names.end(), n);
  }
};
// Shared by all tests and never emptied, and most registrations stay in force too. A test
// therefore needs its own bundle identifier and run names, or has to compare with a count taken
// beforehand, as the callback tests do.
Runs gRuns;

// A plain C function cannot capture a name as a block can, so every registration of it counts
// under the same text.
void skipCallback(CFNotificationCenterRef, void*, CFStringRef, const void*, CFDictionaryRef) {
  gRuns.add("skip callback");
}
void updateCallback(CFNotificationCenterRef, void*, CFStringRef, const void*, CFDictionaryRef) {
  gRuns.add("update callback");
}

// Posts the control notification, then a marker behind it, and runs the main
// queue until the marker's handler ran: whatever the notification runs has run.
void postAndSettle(const std::string& name) {
  // A new marker for each call, so a marker left over from an earlier call cannot end this wait
  // too soon.
  static std::atomic<int> markers{0};
  std::string marker = "client-test/marker/" + std::to_string(++markers);
  int token = -1;
  // The block shares ownership of the flag, so it can still write to it safely if it runs after a
  // wait that timed out and returned.
  auto seen = std::make_shared<std::atomic<bool>>(false);
  notify_register_dispatch(marker.c_str(), &token, dispatch_get_main_queue(),
                           makeBlock<void(int)>([seen](int) { *seen = true; }));
  notify_post(name.c_str());
  notify_post(marker.c_str());
  EXPECT_TRUE(dispatch_main_run_until([&] { return seen->load(); }, 5s));
  notify_cancel(token);
}

// The block keeps a copy of the name but only the address of `tokenSeen`. That int has to live as
// long as the registration can still fire.
Ref<Block> handler(const std::string& name, int* tokenSeen = nullptr) {
  return makeBlock<void(int)>([name, tokenSeen](int token) {
    if (tokenSeen) *tokenSeen = token;
    gRuns.add(name);
  });
}

TEST_F(Client, NamesTheControlNotificationsWithTheAppLast) {
  // Must come before registering, because the app's identifier becomes the last part of the names
  // that are registered.
  NSBundleSetMainBundleIdentifier("com.apple.Music");
  registerNotify(handler("music skip"), handler("music update"));
  postAndSettle("se.quillstone.ondeck/skipNext/com.apple.Music");
  postAndSettle("se.quillstone.ondeck/manualUpdate/com.apple.Music");
  EXPECT_EQ(gRuns.count("music skip"), 1u);
  EXPECT_EQ(gRuns.count("music update"), 1u);
  // postAndSettle runs the main queue on the calling thread, so a handler on that queue records
  // this thread's id.
  EXPECT_EQ(gRuns.lastThread, std::this_thread::get_id()) << "handlers run on the main queue";
}

TEST_F(Client, RegistersOnlyTheHandlersGiven) {
  NSBundleSetMainBundleIdentifier("com.example.update-only");
  // With no skip handler, a skip must not fall through to the update handler. This is checked
  // first, while its count is still zero.
  registerNotify(nullptr, handler("only update"));
  postAndSettle("se.quillstone.ondeck/skipNext/com.example.update-only");
  EXPECT_EQ(gRuns.count("only update"), 0u) << "a skip runs nothing";
  postAndSettle("se.quillstone.ondeck/manualUpdate/com.example.update-only");
  EXPECT_EQ(gRuns.count("only update"), 1u);
}

TEST_F(Client, HandsBackCancellableTokens) {
  NSBundleSetMainBundleIdentifier("com.example.tokens");
  // A value that cannot be mistaken for a real token, which is 0 or more, so an untouched variable
  // can be told from a written one.
  int skipToken = -12345, updateToken = -12345, seen = -1;
  registerNotifyTokens(nullptr, handler("token update", &seen), &skipToken, &updateToken);
  EXPECT_EQ(skipToken, -12345) << "a nil handler's token is left untouched";
  EXPECT_GE(updateToken, 0);
  postAndSettle("se.quillstone.ondeck/manualUpdate/com.example.tokens");
  EXPECT_EQ(gRuns.count("token update"), 1u);
  EXPECT_EQ(seen, updateToken) << "the handler gets its own registration's token";
  // The status shows that the token was a live registration. The post that follows must then leave
  // the count where it was.
  EXPECT_EQ(notify_cancel(updateToken), NOTIFY_STATUS_OK);
  postAndSettle("se.quillstone.ondeck/manualUpdate/com.example.tokens");
  EXPECT_EQ(gRuns.count("token update"), 1u) << "cancelled";
}

TEST_F(Client, FoldsRequestsThatArriveWhileOneIsBeingHandled) {
  Receiver receiver;
  NSBundleSetMainBundleIdentifier("com.example.flood");
  registerNotify(nullptr, handler("flood update"));
  const std::string update = "se.quillstone.ondeck/manualUpdate/com.example.flood";
  // The main queue runs between these requests; the first is being handled
  // until the app's next send returns.
  for (int i = 0; i < 50; ++i) postAndSettle(update);
  EXPECT_EQ(gRuns.count("flood update"), 1u);
  // This send returns and ends the handling of the first request, which lets the single folded run
  // go: two runs for 50 requests.
  sendNextTrackMetadata(nil);
  // The first is done: the other 49, folded into one, run now.
  EXPECT_TRUE(dispatch_main_run_until([] { return gRuns.count("flood update") == 2; }, 5s));
  // No skip handler is registered for this app. The call is here to run the main queue once more
  // and show that the folded requests gave one run and no second.
  postAndSettle("se.quillstone.ondeck/skipNext/com.example.flood");
  EXPECT_EQ(gRuns.count("flood update"), 2u);
  // A request whose handling sends nothing is done after the bound.
  postAndSettle(update);
  EXPECT_TRUE(dispatch_main_run_until([] { return gRuns.count("flood update") == 3; },
                                      client::kRequestBound * 5));
}

TEST_F(Client, RegistersCallbacksThroughTheDarwinCenter) {
  struct Case {
    const char* name;
    const char* bundle;
    CFNotificationCallback skip, update;
    size_t skips, updates;  // runs of each callback expected, for one notification of each
  } const kCases[] = {
      {"skip only", "com.example.skip-callback", skipCallback, nullptr, 1, 0},
      {"update only", "com.example.update-callback", nullptr, updateCallback, 0, 1},
      {"both", "com.example.both-callbacks", skipCallback, updateCallback, 1, 1},
      {"none", "com.example.no-callbacks", nullptr, nullptr, 0, 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    NSBundleSetMainBundleIdentifier(row.bundle);
    // The two callbacks are shared by every row and by other tests, so only the growth from here
    // on says anything about this row.
    size_t skips = gRuns.count("skip callback"), updates = gRuns.count("update callback");
    // A null callback registers nothing. Each row uses its own bundle because the registrations of
    // earlier rows are still there and would otherwise be counted again.
    registerCallbacks(row.skip, row.update);
    postAndSettle(std::string("se.quillstone.ondeck/skipNext/") + row.bundle);
    postAndSettle(std::string("se.quillstone.ondeck/manualUpdate/") + row.bundle);
    EXPECT_EQ(gRuns.count("skip callback"), skips + row.skips);
    EXPECT_EQ(gRuns.count("update callback"), updates + row.updates);
  }
}

// Both ways to start must behave alike: exactly one register message that holds only the app's
// identifier, and afterwards a skip notification that reaches the handler or callback.
TEST_F(Client, StartsByAnnouncingItselfThenRegisters) {
  Receiver receiver;
  struct Case {
    const char* name;
    bool notifyFlavour;  // initClientNotify rather than initClient
    const char* bundle;  // the app, also the host
  } const kCases[] = {
      {"callbacks", false, "com.example.init"},
      {"handlers", true, "com.example.init-notify"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    NSBundleSetMainBundleIdentifier(row.bundle);
    // The receiver serves both rows and its list keeps growing, so the new message is found by
    // comparing with the length before the start.
    size_t before = receiver.taken().size();
    std::string runName = std::string(row.bundle) + " skip";
    BOOL started = row.notifyFlavour
                       ? initClientNotify(NSString::make(row.bundle), handler(runName), nullptr)
                       : initClient(NSString::make(row.bundle), skipCallback, nullptr);
    EXPECT_TRUE(started);
    auto taken = receiver.taken();
    ASSERT_EQ(taken.size(), before + 1);
    EXPECT_EQ(taken.back().action, "handleIncomingRegisterMessage:");
    auto* message = ns_cast<NSDictionary>(taken.back().argument);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->count(), 1u);
    EXPECT_EQ(str(message->get(kApp)), row.bundle);
    // Taken after the start and before the post, so the difference is this one notification.
    size_t callbacks = gRuns.count("skip callback");
    postAndSettle(std::string("se.quillstone.ondeck/skipNext/") + row.bundle);
    if (row.notifyFlavour) {
      EXPECT_EQ(gRuns.count(runName), 1u);
    } else {
      EXPECT_EQ(gRuns.count("skip callback"), callbacks + 1);
    }
  }
}

// A receiver whose register action posts the app's skip notification and
// then a marker: the skip is routed while the register call is being
// handled, so it reaches only what was registered before the message went.
std::string gProbeSkip, gProbeMarker;
// Called while the client is still waiting for the answer to its register message. A method has a
// fixed signature, so the two names reach it through globals, which the test sets before each
// start.
void postWhileRegistering(id, SEL, id) {
  notify_post(gProbeSkip.c_str());
  notify_post(gProbeMarker.c_str());
}

TEST_F(Client, SendsTheRegisterMessageBeforeRegistering) {
  // Static, so the class is built once: the runtime knows classes by name and does not take a
  // second one under the same name.
  static Class probeClass =
      ClassBuilder("ClientOrderProbe", "NSObject")
          .method<&postWhileRegistering>("handleIncomingRegisterMessage:", "v@:@")
          .build();
  Ref<> probe = msgSend<Ref<>>(probeClass, "new"_sel);
  Ref<> center = msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, "se.quillstone.ondeck"_ns);
  // Only the register action is given a target, since the start sends nothing else.
  msgSend<void>(center, "addTarget:action:"_sel, probe, "handleIncomingRegisterMessage:"_sel);
  struct Case {
    const char* name;
    bool notifyFlavour;
    const char* bundle;
  } const kCases[] = {
      {"callbacks", false, "com.example.order"},
      {"handlers", true, "com.example.order-notify"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    NSBundleSetMainBundleIdentifier(row.bundle);
    gProbeSkip = std::string("se.quillstone.ondeck/skipNext/") + row.bundle;
    gProbeMarker = std::string("client-test/order-marker/") + row.bundle;
    auto seen = std::make_shared<std::atomic<bool>>(false);
    int markerToken = -1;
    // The marker must be registered before the start, because the probe posts it during the start
    // and a notification does not wait for later registrations.
    notify_register_dispatch(gProbeMarker.c_str(), &markerToken, dispatch_get_main_queue(),
                             makeBlock<void(int)>([seen](int) { *seen = true; }));
    std::string runName = std::string(row.bundle) + " skip";
    size_t callbacks = gRuns.count("skip callback");
    // The start waits for the receiver's answer, which needs no main queue.
    std::thread start([&] {
      Ref<NSString> bundle = NSString::make(row.bundle);
      EXPECT_TRUE(row.notifyFlavour ? initClientNotify(bundle, handler(runName), nullptr)
                                    : initClient(bundle, skipCallback, nullptr));
    });
    start.join();
    // Runs the queue until the marker's handler has run. Had the skip been registered before the
    // message went, its run would have been queued ahead of the marker and would show in the count
    // below.
    EXPECT_TRUE(dispatch_main_run_until([&] { return seen->load(); }, 5s));
    size_t runs =
        row.notifyFlavour ? gRuns.count(runName) : gRuns.count("skip callback") - callbacks;
    EXPECT_EQ(runs, 0u) << "registered only after the register message went";
    // The same notification again, now that the start is over: the zero above came from the order
    // of the steps, not from a registration that never worked.
    postAndSettle(gProbeSkip);
    runs = row.notifyFlavour ? gRuns.count(runName) : gRuns.count("skip callback") - callbacks;
    EXPECT_EQ(runs, 1u) << "registered once the start returned";
    // The marker's name differs from row to row, but its registration would otherwise stay in
    // force for the rest of the program.
    notify_cancel(markerToken);
  }
}

TEST_F(Client, StartsNothingWhenSwitchedOff) {
  Receiver receiver;
  NSBundleSetMainBundleIdentifier("com.example.off");
  // An explicit false under the app's own identifier, the one entry that closes the gate for an
  // app that asks under its right name.
  writePreferences(xmlPlist("<dict><key>com.example.off</key><false/></dict>"));
  EXPECT_FALSE(initClientNotify("com.example.off"_ns, handler("off skip"), nullptr));
  EXPECT_FALSE(initClient("com.example.off"_ns, skipCallback, nullptr));
  // Refused by the identifier alone: the file has no entry for com.example.other, but the host is
  // com.example.off.
  EXPECT_FALSE(initClient("com.example.other"_ns, skipCallback, nullptr)) << "not this app";
  size_t callbacks = gRuns.count("skip callback");
  // A refused start must also leave no registration behind. The post uses the host's own name,
  // which either start would have registered had it gone ahead.
  postAndSettle("se.quillstone.ondeck/skipNext/com.example.off");
  EXPECT_EQ(gRuns.count("off skip"), 0u);
  EXPECT_EQ(gRuns.count("skip callback"), callbacks);
  EXPECT_TRUE(receiver.taken().empty()) << "no register message";
}

}  // namespace
