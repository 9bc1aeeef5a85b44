// The Anghami stand-in on its own: queue state, the calls of its hookable
// setCurrentIndex:userAction:report:, the singleton and the image downloader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Foundation.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "objc/runtime.h"
#include "substrate/substrate.h"
#include "uikit/UIImage.h"

namespace {

using anghami::AnghamiHost;
using hosts::TrackInfo;
using namespace std::chrono_literals;

// Every setCurrentIndex:userAction:report: the queue receives, as a hook sees it.
struct IndexCall {
  long long index;
  bool userAction;
  bool report;
  friend bool operator==(const IndexCall&, const IndexCall&) = default;
};
// The spy appends here and the tests read it. SetUp empties it, and most tests clear it again
// after arranging, so that only the calls of the action under test are compared.
std::vector<IndexCall> gIndexCalls;
IMP gSetCurrentIndex = nullptr;
// Records the arguments before it forwards them, so an index the queue refuses is recorded too. It
// passes back the original's answer, so callers get the same result as without the hook.
BOOL spySetCurrentIndex(id self, SEL cmd, long long index, BOOL userAction, BOOL report) {
  gIndexCalls.push_back({index, userAction, report});
  return objc::callImp<BOOL>(gSetCurrentIndex, self, cmd, index, userAction, report);
}

class AnghamiQueue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The classes must exist before the lookup by name on the next line. The hook goes in once for
    // the whole suite: hooking again would store the spy itself in gSetCurrentIndex, and
    // forwarding would then call the spy without end.
    anghami::registerClasses();
    MSHookMessageEx(objc_getClass("ANGPlayQueue"), "setCurrentIndex:userAction:report:"_sel,
                    imp<&spySetCurrentIndex>(), &gSetCurrentIndex);
    // Without the original implementation the spy would have nothing to forward to.
    ASSERT_NE(gSetCurrentIndex, nullptr);
  }
  void SetUp() override { gIndexCalls.clear(); }

  static std::vector<std::string> titles(const AnghamiHost& app) {
    std::vector<std::string> out;
    for (const TrackInfo& t : app.queue()) out.push_back(t.title);
    return out;
  }
  // Asks the Objective-C queue itself, not the host's C++ side. A nil song becomes "(none)", so
  // that a table row can state the lack of a next song as a plain string.
  static std::string nextTitle(const AnghamiHost& app) {
    Ref<> song = msgSend<Ref<>>(app.playQueue(), "nextSong"_sel);
    return song ? anghami::songInfo(song).title : "(none)";
  }
  // All songs get the same artist, so the title alone tells them apart. A failed assertion here
  // leaves only this helper, and the calling test goes on.
  static void fill(AnghamiHost& app, std::initializer_list<const char*> songs) {
    for (const char* s : songs) ASSERT_TRUE(app.enqueue({s, "Artist"}));
  }
};

TEST_F(AnghamiQueue, KeepsItsOrderAndTellsItselfWhenTheCurrentSongMoves) {
  // Each row runs in two phases on a fresh host. The index calls made by the first phase are
  // dropped, and the state is checked after the second.
  struct Row {
    const char* name;
    std::function<void(AnghamiHost&)> arrange;  // before the action: not counted
    std::function<void(AnghamiHost&)> act;      // the action whose index calls are checked
    std::vector<std::string> queue;             // afterwards, in play order
    // -1 means that no song is current.
    long current;                               // index of the current song afterwards
    const char* next;                           // nextSong's title afterwards
    std::vector<IndexCall> calls;               // setCurrentIndex: calls made by the action
  };
  auto abc = [](AnghamiHost& a) { fill(a, {"A", "B", "C"}); };
  // The lambdas that capture by reference use abc when they are called, so the table must not
  // outlive it.
  const Row kCases[] = {
      {"songs added to an idle queue wait, the first is next",
       [](AnghamiHost&) {},
       [](AnghamiHost& a) {
         // Adding makes no index call and leaves the current index at -1. The next song is then
         // the one at -1 + 1 = 0, which is "A".
         fill(a, {"A", "B"});
       },
       {"A", "B"},
       -1,
       "A",
       {}},
      {"a tap plays the song",
       abc,
       [](AnghamiHost& a) { a.play(1); },
       {"A", "B", "C"},
       1,
       "C",
       {{1, true, true}}},
      {"tapping the current song again is still a tap",
       [&](AnghamiHost& a) {
         // The first tap belongs to the arrangement and its call is cleared. The one call expected
         // therefore comes from the second tap, which shows that an unchanged index is still
         // reported.
         abc(a);
         a.play(1);
       },
       [](AnghamiHost& a) { a.play(1); },
       {"A", "B", "C"},
       1,
       "C",
       {{1, true, true}}},
      {"next",
       [&](AnghamiHost& a) {
         // From index 0, next goes to 1, and the call carries the same two flags as a tap.
         abc(a);
         a.play(0);
       },
       [](AnghamiHost& a) { a.next(); },
       {"A", "B", "C"},
       1,
       "C",
       {{1, true, true}}},
      {"previous",
       [&](AnghamiHost& a) {
         abc(a);
         a.play(2);
       },
       [](AnghamiHost& a) { a.previous(); },
       {"A", "B", "C"},
       1,
       "C",
       {{1, true, true}}},
      {"the last song has no next",
       [&](AnghamiHost& a) { abc(a); },
       [](AnghamiHost& a) { a.play(2); },
       {"A", "B", "C"},
       2,
       "(none)",
       {{2, true, true}}},
      // Edits before the current song shift its index: the queue says so.
      {"insert before the current song",
       [&](AnghamiHost& a) {
         // B is current at 1. X goes in at 0 and pushes B to 2, so the queue reports 2 with both
         // flags false: the song is the same and no user chose it.
         abc(a);
         a.play(1);
       },
       [](AnghamiHost& a) {
         a.insert(0, {"X", "Artist"});
       },
       {"X", "A", "B", "C"},
       2,
       "C",
       {{2, false, false}}},
      {"remove before the current song",
       [&](AnghamiHost& a) {
         // C is current at 2. When A leaves, C slides to 1 and is still the last song, so there is
         // no next one.
         abc(a);
         a.play(2);
       },
       [](AnghamiHost& a) { a.remove(0); },
       {"B", "C"},
       1,
       "(none)",
       {{1, false, false}}},
      {"move the current song",
       [&](AnghamiHost& a) {
         // A is taken out at 0, leaving B and C, and is put back at 2. The target index is the
         // position the song has after the move.
         abc(a);
         a.play(0);
       },
       [](AnghamiHost& a) { a.move(0, 2); },
       {"B", "C", "A"},
       2,
       "(none)",
       {{2, false, false}}},
      // Edits after the current song change only what is next: no index call.
      {"insert right after the current song",
       [&](AnghamiHost& a) {
         // Index 1 is the first position behind the current song, so index 0 stays right and only
         // the next song changes, from B to X.
         abc(a);
         a.play(0);
       },
       [](AnghamiHost& a) {
         a.insert(1, {"X", "Artist"});
       },
       {"A", "X", "B", "C"},
       0,
       "X",
       {}},
      {"remove the next song",
       [&](AnghamiHost& a) {
         abc(a);
         a.play(0);
       },
       [](AnghamiHost& a) { a.remove(1); },
       {"A", "C"},
       0,
       "C",
       {}},
      {"move a later song up",
       [&](AnghamiHost& a) {
         // Four songs let the move take place wholly behind the current one: D goes from 3 to 1, B
         // and C each shift by one, and A stays at 0.
         fill(a, {"A", "B", "C", "D"});
         a.play(0);
       },
       [](AnghamiHost& a) { a.move(3, 1); },
       {"A", "D", "B", "C"},
       0,
       "D",
       {}},
      {"enqueue at the end",
       [&](AnghamiHost& a) {
         abc(a);
         a.play(0);
       },
       [](AnghamiHost& a) {
         a.enqueue({"D", "Artist"});
       },
       {"A", "B", "C", "D"},
       0,
       "B",
       {}},
      // Removing the current song plays the one that took its place.
      {"remove the current song",
       [&](AnghamiHost& a) {
         // C slides into index 1 when B is removed. The number does not change but the song does,
         // so a call is still expected, with userAction false.
         abc(a);
         a.play(1);
       },
       [](AnghamiHost& a) { a.remove(1); },
       {"A", "C"},
       1,
       "(none)",
       {{1, false, false}}},
      {"remove the current last song stops playback",
       [&](AnghamiHost& a) {
         // After the removal index 2 no longer exists and nothing can take its place. The current
         // index becomes -1, and the next song is "A" again, as in an idle queue.
         abc(a);
         a.play(2);
       },
       [](AnghamiHost& a) { a.remove(2); },
       {"A", "B"},
       -1,
       "A",
       {{-1, false, false}}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A new host for each row keeps the queue and current index of one case out of the next.
    AnghamiHost app;
    row.arrange(app);
    // Drops the calls made by arrange, such as the one from play.
    gIndexCalls.clear();
    row.act(app);
    EXPECT_EQ(titles(app), row.queue);
    EXPECT_EQ(app.currentIndex(), row.current);
    // The index is read through the host and through the Objective-C property, and both must
    // agree.
    EXPECT_EQ(msgSend<long>(app.playQueue(), "currentIndex"_sel), row.current);
    EXPECT_EQ(nextTitle(app), row.next);
    EXPECT_EQ(gIndexCalls, row.calls);
  }
}

TEST_F(AnghamiQueue, RefusesIndexesOutsideTheQueueAndChangesNothing) {
  struct Row {
    const char* name;
    long playing;  // the current index before the action
    // The result carries the reason of a refusal, which is compared word for word with the message
    // below.
    std::function<hosts::StepResult(AnghamiHost&)> act;
    const char* message;  // what the user is told
  };
  const Row kCases[] = {
      {"play past the end", 0, [](AnghamiHost& a) { return a.play(3); },
       "play: no track at index 3 (the queue has 3 tracks)"},
      {"play negative", 0, [](AnghamiHost& a) { return a.play(-1); },
       "play: no track at index -1 (the queue has 3 tracks)"},
      {"remove past the end", 0, [](AnghamiHost& a) { return a.remove(7); },
       "remove: no track at index 7 (the queue has 3 tracks)"},
      {"move from outside", 0, [](AnghamiHost& a) { return a.move(5, 0); },
       "move: no track at index 5 (the queue has 3 tracks)"},
      {"move to outside", 0, [](AnghamiHost& a) { return a.move(0, 3); },
       "move: no track at index 3 (the queue has 3 tracks)"},
      {"insert past the end", 0,
       [](AnghamiHost& a) {
         // Inserting allows one position more than playing: with three songs, index 3 appends, so
         // 4 is the first one refused, while play already refuses 3.
         return a.insert(4, {"X", "Y"});
       },
       "insert: index 4 is outside the queue (0 to 3)"},
      {"next at the last song", 2, [](AnghamiHost& a) { return a.next(); },
       "next: the current track is the last one"},
      {"previous at the first song", 0, [](AnghamiHost& a) { return a.previous(); },
       "previous: no track before the current one"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    AnghamiHost app;
    fill(app, {"A", "B", "C"});
    app.play(row.playing);
    gIndexCalls.clear();
    hosts::StepResult r = row.act(app);
    // The reason can be read only from a failed step, so the row stops here if the action
    // succeeded.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason, row.message);
    EXPECT_EQ(titles(app), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(app.currentIndex(), row.playing);
    // The spy also records calls the queue would answer with NO, so an empty list proves that the
    // host refused before sending anything.
    EXPECT_TRUE(gIndexCalls.empty()) << "nothing reached the queue";
  }
}

TEST_F(AnghamiQueue, SetCurrentIndexAnswersWhetherTheIndexWasTaken) {
  struct Row {
    const char* name;
    long long index;
    BOOL answer;   // what the method returns
    long current;  // the current index afterwards (it was 1)
  };
  // With three songs the accepted range is -1 to 2, where -1 leaves no song current. The values
  // just outside it, -2 and 3, get NO, and the index stays at 1.
  const Row kCases[] = {
      {"first", 0, YES, 0},           {"last", 2, YES, 2},       {"none current", -1, YES, -1},
      {"one past the end", 3, NO, 1}, {"below none", -2, NO, 1},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    AnghamiHost app;
    fill(app, {"A", "B", "C"});
    app.play(1);
    // Sent straight to the queue, because the host's own play refuses -1 before the method is
    // reached.
    BOOL answer = msgSend<BOOL>(app.playQueue(), "setCurrentIndex:userAction:report:"_sel,
                                row.index, NO, YES);
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(app.currentIndex(), row.current);
  }
}

TEST_F(AnghamiQueue, ShuffleKeepsTheCurrentSongAndRestoresTheOrderAfter) {
  AnghamiHost app;
  fill(app, {"A", "B", "C", "D", "E", "F"});
  app.play(2);
  gIndexCalls.clear();
  // C moves from index 2 to 0 here, yet no index call is expected, unlike an edit that shifts the
  // current song.
  ASSERT_TRUE(app.shuffle(true));
  EXPECT_TRUE(gIndexCalls.empty()) << "shuffling is told through setIsShuffled:keepSameSong:";
  EXPECT_TRUE(msgSend<BOOL>(app.playQueue(), "isShuffled"_sel));
  std::vector<std::string> shuffled = titles(app);
  EXPECT_EQ(shuffled.front(), "C") << "the playing song stays current, first in the new order";
  EXPECT_EQ(app.currentIndex(), 0);
  // This is the order that merely moving C to the front would give, so it must not come out of a
  // real shuffle.
  EXPECT_NE(shuffled, (std::vector<std::string>{"C", "A", "B", "D", "E", "F"}))
      << "the rest is reordered";
  // Sorting a copy compares the contents without the order: no song may be lost or doubled by the
  // shuffle.
  std::vector<std::string> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));

  // A second host with the same songs and the same current index must arrive at the same order.
  // The first host stays shuffled meanwhile, because its order is restored below.
  AnghamiHost again;
  fill(again, {"A", "B", "C", "D", "E", "F"});
  again.play(2);
  again.shuffle(true);
  EXPECT_EQ(titles(again), shuffled) << "the same queue shuffles the same way every time";

  gIndexCalls.clear();
  ASSERT_TRUE(app.shuffle(false));
  EXPECT_FALSE(msgSend<BOOL>(app.playQueue(), "isShuffled"_sel));
  EXPECT_EQ(titles(app), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
  // C is back at its old index 2, so turning shuffle off has to move the current index along with
  // the song.
  EXPECT_EQ(app.currentIndex(), 2);
  EXPECT_TRUE(gIndexCalls.empty()) << "shuffling is told through setIsShuffled:keepSameSong:";
}

TEST_F(AnghamiQueue, SongsAreEqualByTheirCatalogueEntry) {
  Ref<> a = anghami::makeSong({"Ahwak", "Abdel Halim"});
  struct Row {
    const char* name;
    Ref<> other;
    BOOL equal;
  };
  // The trailing space in one title shows that the text is compared exactly. The NSString with the
  // same text shows that the other object's class counts too, and nil must give NO.
  const Row kCases[] = {
      {"itself", a, YES},
      {"another object for the same song", anghami::makeSong({"Ahwak", "Abdel Halim"}), YES},
      {"another title", anghami::makeSong({"Ahwak ", "Abdel Halim"}), NO},
      {"another artist", anghami::makeSong({"Ahwak", "Fairuz"}), NO},
      {"not a song", NSString::make("Ahwak"), NO},
      {"nil", nil, NO},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(a, "isEqual:"_sel, row.other), row.equal);
    // Equal objects must have equal hashes, or hashed collections would not find them. Unequal
    // ones may share a hash, so nothing is checked for them.
    if (row.equal) {
      EXPECT_EQ(msgSend<NSUInteger>(a, "hash"_sel), msgSend<NSUInteger>(row.other, "hash"_sel));
    }
  }
  Ref<> title = msgSend<Ref<>>(a, "title"_sel);
  Ref<> artist = msgSend<Ref<>>(a, "artistName"_sel);
  EXPECT_EQ(ns_cast<NSString>(title)->str(), "Ahwak");
  EXPECT_EQ(ns_cast<NSString>(artist)->str(), "Abdel Halim");
}

TEST_F(AnghamiQueue, TheSingletonRemovesTheUpcomingCopyOfASong) {
  struct Row {
    const char* name;
    std::vector<const char*> songs;  // the queue
    long play;                       // the current index
    const char* remove;              // the song given to removeSongFromQueue:
    std::vector<std::string> after;  // the queue afterwards
  };
  // The search prefers the songs behind the current one. In B, A, B with index 1 current, the copy
  // at 2 goes and the one at 0 stays. In B, A, C nothing behind matches, so the copy at 0 goes.
  const Row kCases[] = {
      {"the next song", {"A", "B", "C"}, 0, "B", {"A", "C"}},
      {"the copy after the current one, not the one before", {"B", "A", "B"}, 1, "B", {"B", "A"}},
      {"an earlier copy when none follows", {"B", "A", "C"}, 1, "B", {"A", "C"}},
      {"a song not in the queue", {"A", "B"}, 0, "Z", {"A", "B"}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    AnghamiHost app;
    for (const char* s : row.songs) app.enqueue({s, "Artist"});
    app.play(row.play);
    Class singleton = objc_getClass("PlayQueueSingleton");
    EXPECT_EQ(msgSend<Ref<>>(singleton, "currentPlayQueue"_sel).get(), app.playQueue());
    // The song passed in is made anew, not taken from the queue, so the removal has to match by
    // title and artist and not by object identity.
    msgSend<void>(singleton, "removeSongFromQueue:"_sel, anghami::makeSong({row.remove, "Artist"}));
    EXPECT_EQ(titles(app), row.after);
  }
}

// The inner scope destroys the host before the singleton is asked, so the singleton must answer
// nil and not a queue whose app has ended.
TEST_F(AnghamiQueue, TheCurrentQueueIsGoneWithItsApp) {
  { AnghamiHost app; }
  EXPECT_EQ(msgSend<Ref<>>(objc_getClass("PlayQueueSingleton"), "currentPlayQueue"_sel).get(),
            nullptr);
}

// The downloader, in each of its modes.
TEST(AnghamiDownloader, CallsBackLaterOnItsOwnThreadWithTheSongsPictureCached) {
  // The two flags are separate because a failed download still calls back: a callback alone does
  // not prove that there is a picture.
  struct Row {
    const char* name;
    hosts::ArtworkMode mode;
    bool callsBack;   // the callback runs
    bool hasPicture;  // the cache then holds the song's picture
  };
  const Row kCases[] = {
      {"ok", hosts::ArtworkMode::kOk, true, true},
      {"fail", hosts::ArtworkMode::kFail, true, false},
      {"never", hosts::ArtworkMode::kNever, false, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    AnghamiHost app;
    // A picture kept from earlier would make the cache check pass without any download.
    app.clearImageCache();
    app.setArtworkMode(row.mode);
    // The row's name is part of the title, so each mode downloads a different song with its own
    // artwork.
    TrackInfo track{std::string("Lamma Bada ") + row.name, "Fairuz"};
    Ref<> song = anghami::makeSong(track);
    Ref<> spec = msgSend<Ref<>>(song, "imageDownloadSpecWithSize:"_sel, 60L);
    EXPECT_EQ(msgSend<long>(spec, "size"_sel), 60);

    // The callback writes these on the download thread while the test reads them on its own, hence
    // the atomics.
    std::atomic<int> calls{0};
    std::atomic<bool> onDownloadThread{false};
    Ref<Block> callback = makeBlock<void()>([&] {
      onDownloadThread = hosts::ImageService::shared().onDownloadThread();
      calls.fetch_add(1);
    });
    // The service is shared by the whole process, so the test compares against the count before
    // the request and does not expect zero.
    size_t keptBefore = hosts::ImageService::shared().unansweredCount();
    Ref<> key = msgSend<Ref<>>(app.imageDownloader(), "getImage:callback:"_sel, spec, callback);
    EXPECT_TRUE(msgSend<BOOL>(key, "isEqual:"_sel, msgSend<Ref<>>(spec, "cacheKey"_sel)));
    // The results below may be read only after this wait. It has to succeed in the mode that never
    // answers as well, so an unanswered request must not count as work in progress.
    ASSERT_TRUE(hosts::ImageService::shared().waitIdle(5s));
    EXPECT_EQ(calls.load(), row.callsBack ? 1 : 0);
    if (row.callsBack) {
      EXPECT_TRUE(onDownloadThread.load());
    }
    // Only the mode that never calls back leaves a request behind, which raises the count by one.
    EXPECT_EQ(hosts::ImageService::shared().unansweredCount(),
              keptBefore + (row.callsBack ? 0 : 1));

    // The flag works both ways: going in it says whether a thumbnail is acceptable, and coming out
    // it says whether the picture given is one.
    BOOL thumbnail = YES;  // a thumbnail will do
    Ref<> image = msgSend<Ref<>>(app.imageDownloader(), "imageFromCacheForSpec:thumbnail:"_sel,
                                 spec, &thumbnail);
    ASSERT_EQ(image != nullptr, row.hasPicture);
    EXPECT_EQ(thumbnail, YES);
    if (image) {
      UIImage* picture = ns_cast<UIImage>(image);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->size(), CGSizeMake(60, 60)) << "60 points at the screen's scale";
      EXPECT_EQ(picture->pixels(),
                hosts::trackArtworkPixels(track, picture->pixelWidth(), picture->pixelHeight()));
      // A different title must give different pixels. Otherwise the comparison above would also
      // pass with one fixed picture for every song.
      EXPECT_NE(picture->pixels(),
                hosts::trackArtworkPixels({"Another", "Fairuz"}, picture->pixelWidth(),
                                          picture->pixelHeight()));
    }
    app.setArtworkMode(hosts::ArtworkMode::kOk);
  }
  // The request that was never answered is still held by the shared service, so it is dropped here
  // before other tests use it.
  hosts::ImageService::shared().forgetPending();
}

TEST(AnghamiDownloader, GivesTheFullCoverWhenAThumbnailWillNotDo) {
  AnghamiHost app;
  const hosts::TrackInfo track{"Ya Habibi", "Rashed"};
  Ref<> song = anghami::makeSong(track);
  Ref<> spec = msgSend<Ref<>>(song, "imageDownloadSpecWithSize:"_sel, 60L);
  msgSend<Ref<>>(app.imageDownloader(), "getImage:callback:"_sel, spec, makeBlock<void()>([] {}));
  ASSERT_TRUE(hosts::ImageService::shared().waitIdle(5s));
  // The spec asks for 60 points, but with NO going in the cache gives the full cover of 5 × 60 =
  // 300 points.
  BOOL thumbnail = NO;  // only the full cover will do
  Ref<> image = msgSend<Ref<>>(app.imageDownloader(), "imageFromCacheForSpec:thumbnail:"_sel, spec,
                               &thumbnail);
  UIImage* picture = ns_cast<UIImage>(image);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(thumbnail, NO) << "says that what it gave is not a thumbnail";
  EXPECT_EQ(picture->size(), CGSizeMake(300, 300)) << "the full cover, five times the thumbnail";
  // The expected pixels are generated at the picture's own pixel size, so the check holds at
  // whatever scale the screen has.
  EXPECT_EQ(picture->pixels(),
            hosts::trackArtworkPixels(track, picture->pixelWidth(), picture->pixelHeight()));
}

TEST(AnghamiDownloader, KeepsEachSizeApart) {
  AnghamiHost app;
  Ref<> song = anghami::makeSong({"Ya Habibi", "Rashed"});
  Ref<> small = msgSend<Ref<>>(song, "imageDownloadSpecWithSize:"_sel, 60L);
  Ref<> large = msgSend<Ref<>>(song, "imageDownloadSpecWithSize:"_sel, 300L);
  EXPECT_FALSE(msgSend<BOOL>(msgSend<Ref<>>(small, "cacheKey"_sel), "isEqual:"_sel,
                             msgSend<Ref<>>(large, "cacheKey"_sel)));
  // Only the small size is downloaded. Its full cover is also 300 points, yet the spec for 300
  // must still miss, because the lookup goes by each spec's own key.
  msgSend<Ref<>>(app.imageDownloader(), "getImage:callback:"_sel, small, makeBlock<void()>([] {}));
  ASSERT_TRUE(hosts::ImageService::shared().waitIdle(5s));
  BOOL thumbnail = NO;
  EXPECT_NE(msgSend<Ref<>>(app.imageDownloader(), "imageFromCacheForSpec:thumbnail:"_sel, small,
                           &thumbnail),
            nullptr);
  // The thumbnail flag may be null. The cast gives the argument the pointer type that the method
  // takes.
  EXPECT_EQ(msgSend<Ref<>>(app.imageDownloader(), "imageFromCacheForSpec:thumbnail:"_sel, large,
                           static_cast<BOOL*>(nullptr)),
            nullptr)
      << "a size never downloaded is not in the cache";
}

}  // namespace
