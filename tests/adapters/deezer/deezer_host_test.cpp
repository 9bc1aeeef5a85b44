// The Deezer stand-in on its own: the queuer's order and current index after
// each edit, the replacement in a given order, shuffling onto another queuer,
// and the illustration manager's answers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "hosts/deezer/deezer_host.h"
#include "hosts/kit/image_service.h"
#include "objc/block.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace {

using deezer::DeezerHost;
using hosts::TrackInfo;

// Drives the simulated Deezer app through its host object, with no adapter at work, and compares
// track titles and the current index after each step. Where a test needs an order or a picture
// request of its own, it sends messages straight to the queuer or the illustration manager. The
// classes are registered once for the suite, before the first host is made. Pictures are answered
// on another thread, so the last test waits for the image service to be idle before it reads what
// its blocks stored.
std::vector<std::string> titles(const DeezerHost& app) {
  std::vector<std::string> out;
  for (const TrackInfo& t : app.queue()) out.push_back(t.title);
  return out;
}

void fill(DeezerHost& app, std::initializer_list<const char*> tracks) {
  // The function returns nothing so that ASSERT_TRUE can be used. A failure ends the filling but
  // not the calling test.
  for (const char* t : tracks) ASSERT_TRUE(app.enqueue({t, "Artist"}));
}

class DeezerQueuer : public testing::Test {
 protected:
  static void SetUpTestSuite() { deezer::registerClasses(); }
};

TEST_F(DeezerQueuer, KeepsTheCurrentTrackCurrentThroughEveryEdit) {
  // B starts at 1, and its index follows the edits around it: an insertion at 0 makes it 2, a
  // removal at 0 makes it 0, and moving D from 3 to 0 makes it 2. Removing B itself leaves the
  // index at 1, where C now stands. Restart, clear and replace choose a new current index instead
  // of following B.
  struct Row {
    const char* name;
    std::function<void(DeezerHost&)> act;  // from A B C D with B current
    std::vector<std::string> queue;
    long current;
  };
  const Row kCases[] = {
      {"insert before it", [](DeezerHost& a) { ASSERT_TRUE(a.insert(0, {"E", "x"})); },
       {"E", "A", "B", "C", "D"}, 2},
      {"insert after it", [](DeezerHost& a) { ASSERT_TRUE(a.insert(2, {"E", "x"})); },
       {"A", "B", "E", "C", "D"}, 1},
      {"remove before it", [](DeezerHost& a) { ASSERT_TRUE(a.remove(0)); }, {"B", "C", "D"}, 0},
      {"remove it: the next one plays", [](DeezerHost& a) { ASSERT_TRUE(a.remove(1)); },
       {"A", "C", "D"}, 1},
      {"move it", [](DeezerHost& a) { ASSERT_TRUE(a.move(1, 3)); }, {"A", "C", "D", "B"}, 3},
      {"move across it", [](DeezerHost& a) { ASSERT_TRUE(a.move(3, 0)); },
       {"D", "A", "B", "C"}, 2},
      {"restart", [](DeezerHost& a) { ASSERT_TRUE(a.restart()); }, {"A", "B", "C", "D"}, 0},
      {"clear", [](DeezerHost& a) { ASSERT_TRUE(a.clear()); }, {}, -1},
      {"replace with another current", [](DeezerHost& a) { ASSERT_TRUE(a.replace(3)); },
       {"A", "B", "C", "D"}, 3},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A new host for each row, since the step changes the queue.
    DeezerHost app;
    fill(app, {"A", "B", "C", "D"});
    ASSERT_TRUE(app.play(1));
    row.act(app);
    EXPECT_EQ(titles(app), row.queue);
    EXPECT_EQ(app.currentIndex(), row.current);
  }
}

TEST_F(DeezerQueuer, RemovingTheLastTrackWhileItPlaysLeavesNoneCurrent) {
  DeezerHost app;
  fill(app, {"A", "B"});
  ASSERT_TRUE(app.play(1));
  // No track moves up into index 1 here, unlike the removal of B from four tracks, so there is
  // nothing left to make current.
  ASSERT_TRUE(app.remove(1));
  EXPECT_EQ(app.currentIndex(), -1);
  // The host gives -1 while the queuer's own index is unsigned. The same 64 bits read as
  // UINT64_MAX, and adding one to it gives 0.
  EXPECT_EQ(msgSend<uint64_t>(app.queuer(), "currentTrackIndex"_sel), UINT64_MAX)
      << "no track: every bit set";
}

TEST_F(DeezerQueuer, ReplacingInAGivenOrderMakesThePassedTrackCurrentWhereItLands) {
  DeezerHost app;
  fill(app, {"A", "B", "C"});
  Ref<> tracks = msgSend<Ref<>>(app.queuer(), "tracks"_sel);
  // Ids are looked up by position in the original array, because the order is passed as ids while
  // the current track is passed as an index into that array.
  auto idOf = [&](NSUInteger i) {
    return msgSend<Ref<>>(msgSend<Ref<>>(tracks, "objectAtIndex:"_sel, i), "trackID"_sel);
  };
  // C, A, then B (not named: it follows in its own order).
  Ref<> order = NSArray::of({idOf(2).get(), idOf(0).get()});
  msgSend<void>(app.queuer(), "replacePlayables:shuffledTracksIDs:currentTrackIndex:"_sel, tracks,
                order, uint64_t{0});
  EXPECT_EQ(titles(app), (std::vector<std::string>{"C", "A", "B"}));
  // Index 0 names A in the original order A B C. The given order puts C first, so A lands at 1 and
  // the current index follows it there.
  EXPECT_EQ(app.currentIndex(), 1) << "A, passed as index 0, now plays at 1";
}

TEST_F(DeezerQueuer, ShufflingSwitchesThePlayerToAShuffleQueuerAndBack) {
  DeezerHost app;
  fill(app, {"A", "B", "C", "D", "E"});
  ASSERT_TRUE(app.play(2));
  // A raw pointer that owns nothing. After the switch it is only compared and gets no message, so
  // it does not matter whether the old queuer still exists.
  id plain = app.queuer();
  ASSERT_TRUE(app.shuffle(true));
  id shuffled = app.queuer();
  EXPECT_NE(shuffled, plain);
  EXPECT_STREQ(class_getName(object_getClass(shuffled)), "DZRMyMusicShuffleQueuer");
  Ref<> player = msgSend<Ref<>>(objc_getClass("DZRAudioPlayer"), "sharedPlayer"_sel);
  // The shared player must hand out the new queuer as well, or code that goes through the player
  // would go on reading the old one.
  EXPECT_EQ(msgSend<Ref<>>(player, "queuer"_sel).get(), shuffled);
  // Where C lands in the shuffled order is left open. What counts is that the current index points
  // at it.
  EXPECT_EQ(app.queue()[static_cast<size_t>(app.currentIndex())].title, "C");

  ASSERT_TRUE(app.shuffle(false));
  // The class is compared and not the object, so the player may come back with another plain
  // queuer.
  EXPECT_STREQ(class_getName(object_getClass(app.queuer())), "DZRPlaybackQueuer");
  // Switching back restores the order the tracks were added in, and C is at 2 again.
  EXPECT_EQ(titles(app), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(app.currentIndex(), 2);
}

TEST_F(DeezerQueuer, TheIllustrationManagerAnswersOnTheDownloadThreadAsItsModeSays) {
  DeezerHost app;
  fill(app, {"A"});
  Ref<> track = msgSend<Ref<>>(msgSend<Ref<>>(app.queuer(), "tracks"_sel), "firstObject"_sel);
  Ref<> illustration =
      msgSend<Ref<>>(msgSend<Ref<>>(track, "illustrations"_sel), "firstObject"_sel);
  // A missing picture and a failure are different answers: the nil mode calls success with no
  // image, while a nil illustration calls failure even in the mode that otherwise works.
  struct Row {
    hosts::ArtworkMode mode;
    id illustration;
    int successes, failures;
    bool picture;
  };
  const Row kCases[] = {
      {hosts::ArtworkMode::kOk, illustration.get(), 1, 0, true},
      {hosts::ArtworkMode::kNil, illustration.get(), 1, 0, false},
      {hosts::ArtworkMode::kFail, illustration.get(), 0, 1, false},
      {hosts::ArtworkMode::kOk, nil, 0, 1, false},
  };
  for (const Row& row : kCases) {
    // Atomic, because the blocks write these on the download thread while the test reads them on
    // its own.
    std::atomic<int> successes{0}, failures{0};
    std::atomic<bool> picture{false}, onDownloadThread{true};
    Ref<Block> success = makeBlock<void(id, id)>([&](id, id image) {
      ++successes;
      // Stays false when the image is nil, as the cast then gives no object to ask for its width.
      if (auto* img = ns_cast<UIImage>(image)) picture = img->pixelWidth() > 0;
      // Combined with the value so far, so one call on a wrong thread is not hidden by a later one
      // on the right thread.
      onDownloadThread = onDownloadThread && hosts::ImageService::shared().onDownloadThread();
    });
    Ref<Block> failure = makeBlock<void(id)>([&](id) { ++failures; });
    app.setArtworkMode(row.mode);
    Ref<> request = msgSend<Ref<>>(objc_getClass("_TtC6Deezer19IllustrationManager"),
                                   "fetchImageFor:size:effect:success:failure:"_sel,
                                   row.illustration, CGSize{60, 60}, static_cast<id>(nil),
                                   success.get(), failure.get());
    // A request object comes back in every row, even where the answer is a failure.
    EXPECT_NE(request.get(), nullptr);
    // The blocks refer to this row's local variables, so the row must not end while an answer is
    // outstanding. Once the service is idle the counts are also final.
    ASSERT_TRUE(hosts::ImageService::shared().waitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(successes.load(), row.successes);
    EXPECT_EQ(failures.load(), row.failures);
    EXPECT_EQ(picture.load(), row.picture);
    EXPECT_TRUE(onDownloadThread.load());
  }
}

}  // namespace
