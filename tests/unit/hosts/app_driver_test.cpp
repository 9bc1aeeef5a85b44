// The checks every app's driver makes before it calls the app's own hooks,
// and the driver that reads an app's queue from its PlayOrder.
#include "hosts/kit/app_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/play_order_driver.h"

namespace {

// An app whose hooks only record that they ran.
class RecordingApp : public hosts::AppDriver {
 public:
  // The hooks leave the track count and current index as given here, so a row's outcome depends on
  // its own numbers alone.
  RecordingApp(long tracks, long current, bool launched = true)
      : tracks_(tracks), current_(current), launched_(launched) {}
  // One entry per hook that ran, in order. An empty list shows that the step was refused before it
  // reached the app.
  std::vector<std::string> calls;

  std::string bundleIdentifier() const override { return "test.app"; }
  void launch() override {}
  void setArtworkMode(hosts::ArtworkMode) override {}
  std::vector<hosts::TrackInfo> queue() const override {
    // Default-made entries are enough, since the checks under test look at how many tracks there
    // are and not at what they hold.
    return std::vector<hosts::TrackInfo>(static_cast<size_t>(tracks_));
  }
  long currentIndex() const override { return current_; }

 protected:
  // The step's name comes in from the driver and leads the message, so a play before launch fails
  // with "play: not launched".
  hosts::StepResult ready(const char* step) const override {
    if (launched_) return hosts::StepResult::done();
    return hosts::StepResult::failed(std::string(step) + ": not launched");
  }
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo&) override {
    return record("insert " + std::to_string(index));
  }
  hosts::StepResult playTrack(long index) override {
    return record("play " + std::to_string(index));
  }
  hosts::StepResult moveTrack(long from, long to) override {
    return record("move " + std::to_string(from) + " " + std::to_string(to));
  }
  hosts::StepResult removeTrack(long index) override {
    return record("remove " + std::to_string(index));
  }

 private:
  // Answers done whatever the call, so a failure seen by the test comes from the driver's own
  // checks or from ready().
  hosts::StepResult record(std::string call) {
    calls.push_back(std::move(call));
    return hosts::StepResult::done();
  }
  long tracks_, current_;
  bool launched_;
};

TEST(AppDriver, ChecksEachStepOnceThenCallsTheAppsHook) {
  struct Row {
    const char* name;
    // A current index of -1 means that no track is playing.
    long tracks, current;
    std::function<hosts::StepResult(hosts::HostApp&)> step;
    // Compared with the whole list of calls, so a hook that ran twice, or a second hook, fails the
    // row too.
    const char* call;     // the hook that ran, "" for none
    const char* message;  // the failure, "" when done
    bool launched = true;
  };
  // next and previous have no hook of their own and arrive as playTrack: from current 1, next
  // records "play 2" and previous "play 0", while next from -1 gives "play 0". An index for play,
  // move or remove must name an existing track, so with 3 tracks 2 is the highest.
  const Row kCases[] = {
      {"enqueue inserts at the end", 2, 0,
       [](auto& a) {
         // With two tracks the end is index 2, so enqueue arrives at the same hook with the same
         // index as the explicit insert in the next row.
         return a.enqueue({"T", "A"});
       },
       "insert 2", ""},
      {"insert at the end", 2, 0,
       [](auto& a) {
         // An insert index may equal the track count, which play, move and remove refuse.
         return a.insert(2, {"T", "A"});
       },
       "insert 2", ""},
      {"insert past the end", 2, 0,
       [](auto& a) {
         return a.insert(3, {"T", "A"});
       },
       "", "insert: index 3 is outside the queue (0 to 2)"},
      {"insert before the start", 2, 0,
       [](auto& a) {
         return a.insert(-1, {"T", "A"});
       },
       "", "insert: index -1 is outside the queue (0 to 2)"},
      {"play the last", 3, 0, [](auto& a) { return a.play(2); }, "play 2", ""},
      {"play past the end", 3, 0, [](auto& a) { return a.play(3); }, "",
       "play: no track at index 3 (the queue has 3 tracks)"},
      {"next", 3, 1, [](auto& a) { return a.next(); }, "play 2", ""},
      {"next while none plays", 3, -1, [](auto& a) { return a.next(); }, "play 0", ""},
      {"next after the last", 3, 2, [](auto& a) { return a.next(); }, "",
       "next: the current track is the last one"},
      {"previous", 3, 1, [](auto& a) { return a.previous(); }, "play 0", ""},
      {"previous at the first", 3, 0, [](auto& a) { return a.previous(); }, "",
       "previous: no track before the current one"},
      {"move", 3, 0, [](auto& a) { return a.move(0, 2); }, "move 0 2", ""},
      {"move to past the end", 3, 0, [](auto& a) { return a.move(0, 3); }, "",
       "move: no track at index 3 (the queue has 3 tracks)"},
      {"move from before the start", 1, 0, [](auto& a) { return a.move(-1, 0); }, "",
       "move: no track at index -1 (the queue has 1 track)"},
      {"remove", 3, 0, [](auto& a) { return a.remove(1); }, "remove 1", ""},
      {"remove from an empty queue", 0, -1, [](auto& a) { return a.remove(0); }, "",
       "remove: no track at index 0 (the queue has 0 tracks)"},
      {"shuffle the app does not have", 3, 0, [](auto& a) { return a.shuffle(true); }, "",
       "shuffle: this app does not shuffle"},
      {"not ready: checked first", 0, -1, [](auto& a) { return a.play(5); }, "",
       "play: not launched", false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    RecordingApp app(row.tracks, row.current, row.launched);
    // The step takes a HostApp reference, so it goes through the public interface and its checks,
    // not straight to the protected hooks.
    hosts::StepResult r = row.step(app);
    EXPECT_EQ(r.ok(), std::string(row.message).empty());
    // The error is read only when the result is a failure; a success stands as the empty string
    // that its row expects.
    EXPECT_EQ(r ? std::string() : r.error().reason, row.message);
    EXPECT_EQ(app.calls, std::string(row.call).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{row.call});
  }
}

// The title and artist of an NSString "title/artist".
hosts::TrackInfo infoOf(id item) {
  // The item must be an NSString, which holds here because insertTrack below puts nothing else in
  // the order.
  std::string s = ns_cast<NSString>(item)->str();
  // Splits at the first slash: "A/1" gives title "A" and artist "1". Without a slash both parts
  // are the whole string, because npos takes everything in the first substr and npos + 1 wraps to
  // 0 in the second.
  return {s.substr(0, s.find('/')), s.substr(s.find('/') + 1)};
}

// An app that keeps its queue in a PlayOrder of such strings and writes
// neither queue(), currentIndex() nor count().
class OrderApp : public hosts::PlayOrderDriver {
 public:
  // The base driver gets infoOf to turn each item of the order into the TrackInfo that queue()
  // reports.
  OrderApp() : PlayOrderDriver(&infoOf) {}
  // The hooks below edit this order directly and the base driver reads it back through
  // playOrder(), so there is no second copy of the queue to keep in step.
  hosts::PlayOrder order;
  bool hasOrder = true;  // false: the app has not made its queue (yet)
  std::string bundleIdentifier() const override { return "test.order"; }
  void setArtworkMode(hosts::ArtworkMode) override {}

 protected:
  // Points at this app's own member, so the pointer is good for as long as the app is. nullptr
  // stands for an app without an order, which differs from an order with no items.
  const hosts::PlayOrder* playOrder() const override { return hasOrder ? &order : nullptr; }
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& t) override {
    // Joins the parts the way infoOf takes them apart. The temporary NSString lives until the end
    // of the statement, so the raw pointer is valid while insert runs.
    order.insert(index, NSString::make(t.title + "/" + t.artist).get());
    return hosts::StepResult::done();
  }
  hosts::StepResult playTrack(long index) override {
    // PlayOrder raises on a bad index, but the driver has already checked the index against the
    // order's count before it calls this hook.
    order.play(index);
    return hosts::StepResult::done();
  }
  hosts::StepResult moveTrack(long from, long to) override {
    order.move(from, to);
    return hosts::StepResult::done();
  }
  hosts::StepResult removeTrack(long index) override {
    order.remove(index);
    return hosts::StepResult::done();
  }
};

TEST(PlayOrderDriver, ReadsTheQueueAndTheCurrentTrackFromTheAppsPlayOrder) {
  OrderApp app;
  EXPECT_EQ(app.currentIndex(), -1) << "nothing plays before the first play";
  ASSERT_TRUE(app.enqueue({"A", "1"}));
  ASSERT_TRUE(app.enqueue({"B", "2"}));
  // Going in at 0, C pushes the others back: the order is now C, A, B, and the play(2) that
  // follows picks B.
  ASSERT_TRUE(app.insert(0, {"C", "3"}));
  ASSERT_TRUE(app.play(2));
  EXPECT_EQ(app.queue(), (std::vector<hosts::TrackInfo>{{"C", "3"}, {"A", "1"}, {"B", "2"}}));
  EXPECT_EQ(app.currentIndex(), 2);
  // Taking C away leaves A and B, so the playing B goes from index 2 to 1. That makes index 2
  // invalid for the play below and B the last track for next().
  ASSERT_TRUE(app.remove(0));
  EXPECT_EQ(app.currentIndex(), 1) << "the playing track moved up";
  hosts::StepResult r = app.play(2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().reason, "play: no track at index 2 (the queue has 2 tracks)")
      << "checked against the order's count";
  r = app.next();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().reason, "next: the current track is the last one");
}

TEST(PlayOrderDriver, WithoutAPlayOrderShowsNoQueueAndRefusesEveryIndex) {
  OrderApp app;
  // The order gets a playing track first, so the empty answers below come from the missing order
  // and not from one that has nothing in it.
  ASSERT_TRUE(app.enqueue({"A", "1"}));
  ASSERT_TRUE(app.play(0));
  app.hasOrder = false;
  EXPECT_TRUE(app.queue().empty());
  EXPECT_EQ(app.currentIndex(), -1);
  // A missing order counts as zero tracks, so even index 0 is refused with a message and the hook
  // is not reached.
  hosts::StepResult r = app.play(0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().reason, "play: no track at index 0 (the queue has 0 tracks)");
}

}  // namespace
