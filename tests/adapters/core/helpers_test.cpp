// The helpers adapters send with: results they do not use, the app's
// optional methods, and the same-track test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adapters/framework/adapter.h"
#include "dispatch/dispatch.h"
#include "foundation/NSBundle.h"
#include "notify/notify.h"
#include "uikit/UIKit.h"

namespace {

// Tries the sending helpers on classes built at run time, with no app involved. The target class's
// methods leave traces in globals, a weak reference to the last object made and a call count,
// which the tests read around a send. The metadata and last-sent tests look at the results by
// message, through the dictionary and the added property. The token test registers handlers for
// one instance, posts by name and runs the main queue until a handler has recorded that instance.
Weak<> gResultWatch;  // the last object a method below returned
Ref<> returnsObject(id, SEL, long long) {
  Ref<> made = msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel);
  // The watch does not own the object, so it gives null as soon as the last strong reference
  // elsewhere is dropped.
  gResultWatch = Weak<>(made);
  return made;
}
int gCalls = 0;
BOOL returnsBool(id, SEL, long long) {
  return ++gCalls, YES;
}
long long returnsInteger(id, SEL, long long n) {
  return ++gCalls, n;
}
void returnsNothing(id, SEL, long long) {
  ++gCalls;
}
long long answer(id, SEL) {
  return 42;
}

// The static builds the class once per process, and two tests share it. The first character of an
// encoding is the return type (@ object, B boolean, q 64-bit integer, v nothing), so the "With:"
// methods differ in their result while taking the same one argument.
Class helperClass() {
  static Class cls = ClassBuilder("TestHelperTarget", "NSObject")
                         .method<&returnsObject>("makeWith:", "@@:q")
                         .method<&returnsBool>("boolWith:", "B@:q")
                         .method<&returnsInteger>("integerWith:", "q@:q")
                         .method<&returnsNothing>("nothingWith:", "v@:q")
                         .method<&answer>("answer", "q@:")
                         .build();
  return cls;
}

TEST(SendDiscardingResult, CallsWithTheResultTypeTheMethodDeclares) {
  Ref<> target = msgSend<Ref<>>(helperClass(), "new"_sel);
  adapters::sendDiscardingResult(target, "makeWith:"_sel, 1LL);
  // The lock gives null only if the helper has let go of the object that makeWith: handed back.
  EXPECT_EQ(gResultWatch.lock().get(), nullptr) << "the object result was released";

  struct Row {
    const char* selector;
  };
  const Row kCases[] = {{"boolWith:"}, {"integerWith:"}, {"nothingWith:"}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.selector);
    // Read again for each row, because the count runs on across the rows and is not reset.
    int before = gCalls;
    adapters::sendDiscardingResult(target, sel_registerName(row.selector), 7LL);
    EXPECT_EQ(gCalls, before + 1);
  }
  int before = gCalls;
  adapters::sendDiscardingResult(nil, "nothingWith:"_sel, 7LL);
  EXPECT_EQ(gCalls, before) << "nothing for a nil receiver";
}

TEST(SendIfAnswered, GivesZeroWhereTheReceiverLacksTheMethod) {
  Ref<> target = msgSend<Ref<>>(helperClass(), "new"_sel);
  Ref<> plain = msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel);
  struct Row {
    const char* name;
    id receiver;
    long long expected;
  };
  // 42 can come only from the method itself, which tells a real call from the zero expected both
  // for a missing method and for a nil receiver.
  const Row kCases[] = {
      {"a receiver with the method", target, 42},
      {"a receiver without it", plain, 0},
      {"nil", nil, 0},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(adapters::sendIfAnswered<long long>(row.receiver, "answer"_sel), row.expected);
  }
}

TEST(IsSameTrack, AnswersAsIsEqualDoes) {
  // Two strings made separately from the same text, so the test asks for equality of value as well
  // as the plain case of one object passed twice.
  Ref<NSString> a = NSString::make("spotify:track:1");
  Ref<NSString> equal = NSString::make("spotify:track:1");
  Ref<NSString> other = NSString::make("spotify:track:2");
  struct Row {
    const char* name;
    id track;
    id lastSent;
    bool same;
  };
  const Row kCases[] = {
      {"the same object", a, a, true},
      {"an equal object", a, equal, true},
      {"another track", a, other, false},
      {"nothing sent yet", a, nil, false},
      // A message to nil gives NO, even when nothing was sent either.
      {"no track", nil, nil, false},
      {"no track, something sent", nil, a, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(adapters::isSameTrack(row.track, row.lastSent), row.same);
  }
}

TEST(TrackMetadata, StoresEachEntryByKeyAndLeavesOutWhatIsNil) {
  Ref<> image = UIImage::make(uikit::Pixels(4, 2), 1.0);
  Ref<> full = adapters::TrackMetadata()
                   .title("So What"_ns)
                   .subtitle("Miles Davis"_ns)
                   .artwork(image)
                   .skipable(false)
                   .dictionary();
  // The artwork entry holds PNG data and not the image object, so the expected value is encoded
  // from the same image and compared by content.
  Ref<> png = UIImagePNGRepresentation(image);
  EXPECT_TRUE(msgSend<BOOL>(msgSend<Ref<>>(full, "objectForKey:"_sel, kTitle), "isEqual:"_sel,
                            "So What"_ns));
  EXPECT_TRUE(msgSend<BOOL>(msgSend<Ref<>>(full, "objectForKey:"_sel, kSubtitle), "isEqual:"_sel,
                            "Miles Davis"_ns));
  EXPECT_TRUE(
      msgSend<BOOL>(msgSend<Ref<>>(full, "objectForKey:"_sel, kArtwork), "isEqual:"_sel, png));
  // False is a value and not an absence: the entry must exist and hold the number NO.
  Ref<> skipable = msgSend<Ref<>>(full, "objectForKey:"_sel, kSkipable);
  EXPECT_TRUE(msgSend<BOOL>(skipable, "isEqual:"_sel,
                            msgSend<Ref<>>(objc_getClass("NSNumber"), "numberWithBool:"_sel, NO)));

  // The nil title, the nil artwork and the skipable that was not set must each leave their key
  // out, so one entry remains.
  Ref<> bare = adapters::TrackMetadata().title(nil).subtitle("A"_ns).artwork(nil).dictionary();
  EXPECT_EQ(msgSend<NSUInteger>(bare, "count"_sel), 1u) << "only the subtitle";
}

TEST(RecordIfNotLastSent, RecordsANewTrackAndRefusesTheSameOne) {
  // Building the class and adding the property sit in one static initialiser, so both happen once.
  // The class comes first, because the property is added to it by name.
  static Class cls = [] {
    Class c = ClassBuilder("TestLastSentHome", "NSObject").build();
    adapters::installSteps(
        {adapters::Host<"TestLastSentHome">::property<"lastSentTrack", "setLastSentTrack:">()});
    return c;
  }();
  Ref<> home = msgSend<Ref<>>(cls, "new"_sel);
  Ref<NSString> a = NSString::make("a"), equal = NSString::make("a"), b = NSString::make("b");
  EXPECT_TRUE(adapters::recordIfNotLastSent(home, a)) << "nothing sent yet";
  EXPECT_EQ(msgSend<Ref<>>(home, "lastSentTrack"_sel).get(), a.get()) << "recorded at once";
  EXPECT_FALSE(adapters::recordIfNotLastSent(home, equal)) << "equal to the last sent";
  // Compared by address: the refused track is equal to the recorded one, but must not take its
  // place.
  EXPECT_EQ(msgSend<Ref<>>(home, "lastSentTrack"_sel).get(), a.get());
  EXPECT_TRUE(adapters::recordIfNotLastSent(home, b));
  EXPECT_FALSE(adapters::recordIfNotLastSent(home, nil)) << "no track";
  EXPECT_EQ(msgSend<Ref<>>(home, "lastSentTrack"_sel).get(), b.get()) << "nil is not recorded";
}

// Filled by the two handlers in the order they run. The text holds the instance's description,
// which shows that the handler was given the right object.
std::vector<std::string> gHandled;
void skipFor(id instance) {
  gHandled.push_back("skip " + NSDescription(instance));
}
void updateFor(id instance) {
  gHandled.push_back("update " + NSDescription(instance));
}

TEST(HandlersWithTokens, ReachTheirInstanceWhileItLivesAndCanBeCancelled) {
  // The identifier is the last part of the notification names posted below, so it is set before
  // the handlers are registered.
  NSBundleSetMainBundleIdentifier("com.example.tokens");
  Ref<> alive = NSString::make("alive");
  adapters::NotifyTokens tokens = adapters::registerHandlersWithTokens<skipFor, updateFor>(alive);
  ASSERT_TRUE(tokens.skip && tokens.update);
  EXPECT_NE(*tokens.skip, *tokens.update);
  adapters::NotifyTokens onlyUpdate =
      adapters::registerHandlersWithTokens<nullptr, updateFor>(alive);
  EXPECT_FALSE(onlyUpdate.skip) << "no handler, no token";
  ASSERT_TRUE(onlyUpdate.update);
  // At this point updateFor is registered twice for the same instance. With this token cancelled,
  // one manualUpdate must give one entry and not two.
  notify_cancel(*onlyUpdate.update);

  // Empties the record, posts, then runs the main queue until a handler has added an entry. If
  // none does, the wait ends after five seconds and the comparison after the call fails instead of
  // hanging.
  auto post = [](const char* which) {
    gHandled.clear();
    notify_post((std::string("se.quillstone.ondeck/") + which + "/com.example.tokens").c_str());
    dispatch_main_run_until([] { return !gHandled.empty(); }, std::chrono::seconds(5));
  };
  post("skipNext");
  EXPECT_EQ(gHandled, (std::vector<std::string>{"skip alive"}));
  post("manualUpdate");
  EXPECT_EQ(gHandled, (std::vector<std::string>{"update alive"}))
      << "once: the other was cancelled";

  notify_cancel(*tokens.skip);
  notify_cancel(*tokens.update);
  gHandled.clear();
  notify_post("se.quillstone.ondeck/skipNext/com.example.tokens");
  // The condition never holds, so the main queue runs for the full 100 ms. That gives a handler
  // that was still registered the time to show itself.
  dispatch_main_run_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(gHandled.empty()) << "cancelled";
}

}  // namespace
