// The YouTube Music adapter in the simulated YouTube Music app, built as one
// of its variants (one program per variant: the play selector the controller
// has decides which hook is installed, and whether it answers nextVideo how
// the next video is found).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSIndexSet.h"
#include "foundation/NSNumber.h"
#include "hosts/kit/image_service.h"
#include "hosts/youtube_music/youtube_music_host.h"
#include "mediaplayer/MPNowPlayingInfoCenter.h"
#include "notify/notify.h"
#include "objc/runtime.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/receiver.h"
#include "uikit/png_codec.h"

using adapter_test::NextTrack;
using adapter_test::Receiver;
using adapter_test::settle;
using hosts::TrackInfo;
using youtube_music::Thumbnails;
using youtube_music::YouTubeMusicHost;

namespace {

#if defined(YTM_VARIANT_SHORT)
constexpr youtube_music::PlaySelector kVariant = youtube_music::PlaySelector::kShort;
#else
// The variant is fixed when the program is built, because the classes are registered and hooked
// once per process.
constexpr youtube_music::PlaySelector kVariant = youtube_music::PlaySelector::kLong;
#endif
#if defined(YTM_VARIANT_AUTOPLAY)
constexpr youtube_music::NextVideo kNextVideo = youtube_music::NextVideo::kMissing;
#else
constexpr youtube_music::NextVideo kNextVideo = youtube_music::NextVideo::kAnswered;
#endif

// Used both to count the hooked steps in the install report and, for the short one, to call the
// controller directly, so the spelling must match the selector exactly.
constexpr const char* kLongPlay =
    "playItemAtIndex:autoPlaySource:isPlaybackControllerInternalTransition:atStartTime:";
constexpr const char* kShortPlay = "playItemAtIndex:autoPlaySource:atStartTime:";

const TrackInfo kA{"Midnight City", "M83"};
const TrackInfo kB{"Oblivion", "Grimes"};
const TrackInfo kC{"Digital Love", "Daft Punk"};
const TrackInfo kD{"Breathe", "Telepopmusik"};
const TrackInfo kE{"Kids", "MGMT"};
const std::string kApp = youtube_music::kBundleIdentifier;

// Sets the heights alone; the kind of thumbnail list keeps its default.
Thumbnails heights(std::vector<uint32_t> h) {
  Thumbnails t;
  t.heights = std::move(h);
  return t;
}

// The pixel height of a PNG, or 0 when it does not decode.
uint32_t pixelHeight(const plist::Data& png) {
  std::optional<uikit::Pixels> pixels = uikit::decodePNG(png);
  // No row expects a height of 0, so a picture that does not decode fails the comparison instead
  // of passing unnoticed.
  return pixels ? pixels->height : 0;
}

class YouTubeMusicAdapter : public testing::Test {
 protected:
  // Runs once for all tests in the program. The classes come before the initialisers, since the
  // hooks are chosen by the selectors that the controller class has.
  static void SetUpTestSuite() {
    adapter_test::becomeApp(kApp);
    youtube_music::registerClasses(kVariant, kNextVideo);
    adapters::runAdapterInitialisers();
  }

  void SetUp() override {
    // Each test gets a host of its own, while classes and hooks last for the whole process.
    // Artwork mode and scale are set again because tests change them.
    app_ = std::make_unique<YouTubeMusicHost>();
    app_->launch();
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
    app_->setScale(2.0);
  }
  void TearDown() override {
    // Lets sends still under way arrive while the app and the receiver both exist.
    ASSERT_TRUE(settle());
    // Must come before the host is destroyed: a test's observer captures that test's locals by
    // reference, and they are gone by now, so a controller deallocated below must not call it.
    youtube_music::setControllerCleanUpObserver(nullptr);
    // This is the smart pointer's reset, which destroys the host. The tests' app_->reset() is the
    // host's own method, which replaces the controller and keeps the host.
    app_.reset();
  }

  // Queues the tracks and plays the one at `playing`, then forgets what arrived.
  void playIn(std::initializer_list<TrackInfo> tracks, long playing = 0) {
    // A failed ASSERT leaves this helper only, and the calling test goes on with a half-built
    // queue.
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(playing));
    ASSERT_TRUE(settle());
    receiver_.clear();
  }
  // Posts a control notification; once it returns, its handlers have run and
  // what they set going has arrived.
  void post(const char* which) {
    adapter_test::postControl(which, kApp);
    ASSERT_TRUE(adapter_test::fence());
  }
  // Settles, expects one send since the last: the video `next`, or else the
  // empty send (`whyEmpty` says why one is expected), and forgets it.
  void expectOneSend(const std::optional<TrackInfo>& next, const char* whyEmpty);

  Receiver receiver_;
  std::unique_ptr<YouTubeMusicHost> app_;
};

// Leaves skipable unchecked, because its presence depends on which video plays; tests that care
// look at it themselves.
void expectVideo(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  ASSERT_TRUE(m.artwork.has_value());
  EXPECT_TRUE(adapter_test::isArtworkOf(*m.artwork, track));
}

void YouTubeMusicAdapter::expectOneSend(const std::optional<TrackInfo>& next,
                                        const char* whyEmpty) {
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  // A wrong count returns before the clear below, so the messages stay listed and a later call in
  // the same test is likely to fail too; the first failure is the one to read.
  ASSERT_EQ(got.size(), 1u);
  if (next) {
    expectVideo(got[0], *next);
  } else {
    EXPECT_FALSE(got[0].hasMetadata) << whyEmpty;
  }
  receiver_.clear();
}

TEST_F(YouTubeMusicAdapter, SendsTheVideoAfterThePlayingOneWithItsThumbnail) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(settle());
  // Drops the sends made while the queue was filled, so that the count below is that of play(0)
  // alone.
  receiver_.clear();
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectVideo(got[0], kB);
  EXPECT_FALSE(got[0].hasSkipable) << "the playing video is not the last";
}

TEST_F(YouTubeMusicAdapter, ChoosesTheFirstThumbnailAtLeastSixtyPointsHighElseTheLast) {
  struct Row {
    const char* name;
    std::vector<uint32_t> heights;
    double scale;
    uint32_t expected;
  };
  // The threshold is 60 points times the scale: 120 pixels at 2x, 180 at 3x, 60 at 1x. With {90,
  // 120, 360} at 2x, 90 is too low and 120 passes; at 3x only 360 passes. With {40, 80} at 2x none
  // passes, so the last, 80, is taken.
  const Row kCases[] = {
      {"equality passes", {90, 120, 360}, 2.0, 120},
      {"the first that passes, not the smallest", {360, 120}, 2.0, 360},
      {"none passes: the last", {40, 80}, 2.0, 80},
      {"the threshold follows the scale", {90, 120, 360}, 3.0, 360},
      {"one entry", {50}, 1.0, 50},
      {"sixty points at 2x, not a pixel less or more", {119, 120, 121}, 2.0, 120},
      {"sixty points at 3x, not a pixel less or more", {179, 180, 181}, 3.0, 180},
  };
  playIn({kA, kB});
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    app_->setScale(row.scale);
    // Scale and heights must be set before the insert, which is what creates the video and
    // triggers the fetch.
    app_->setThumbnails(heights(row.heights));
    ASSERT_TRUE(app_->insert(1, kE));  // at the next index
    ASSERT_TRUE(settle());
    std::vector<NextTrack> got = receiver_.messages();
    ASSERT_EQ(got.size(), 1u);
    expectVideo(got[0], kE);
    EXPECT_EQ(pixelHeight(*got[0].artwork), row.expected);
    // Puts B back at the next index so each row starts from the same queue; what the removal sends
    // is dropped by the clear below.
    ASSERT_TRUE(app_->remove(1));
    ASSERT_TRUE(settle());
    receiver_.clear();
  }
}

TEST_F(YouTubeMusicAdapter, NoThumbnailOrNoNextVideoMakesTheEmptySend) {
  struct Row {
    const char* name;
    Thumbnails::Kind kind;
  };
  const Row kCases[] = {
      {"a next video without a thumbnail", Thumbnails::Kind::kNone},
      {"a next video with an empty thumbnail list", Thumbnails::Kind::kEmpty},
  };
  // A plays alone at index 0, so the next index is 1 and is empty; the enqueue and the removal in
  // each row both happen at that index.
  playIn({kA});
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    Thumbnails t;
    t.kind = row.kind;
    app_->setThumbnails(t);
    ASSERT_TRUE(app_->enqueue(kB));  // at the next index
    ASSERT_TRUE(settle());
    std::vector<NextTrack> got = receiver_.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].hasMetadata);
    ASSERT_TRUE(app_->remove(1));  // the next index again: no next video now
    ASSERT_TRUE(settle());
    got = receiver_.messages();
    // The receiver was not cleared in between, so the first entry is the enqueue's send and the
    // second the removal's.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[1].hasMetadata) << "no next video: the empty send";
    receiver_.clear();
  }
}

TEST_F(YouTubeMusicAdapter, SkipableIsFalseOnlyWhileTheLastItemPlays) {
  ASSERT_TRUE(app_->enqueue(kA));
  ASSERT_TRUE(app_->enqueue(kB));
  ASSERT_TRUE(app_->enqueue(kC));
  ASSERT_TRUE(app_->enqueue(kD));
  ASSERT_TRUE(app_->enqueue(kE));
  app_->setAutoplay(&kA);  // offered after the last video
  struct Row {
    long playing;
    std::optional<TrackInfo> next;
    bool skipableFalse;
  };
  // Of five queued videos, index 3 has E after it and is not the last. Index 4 is the last, so the
  // autoplay video A is next and skipable is sent as false.
  const Row kCases[] = {{3, kE, false}, {4, kA, true}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.playing);
    // Drops what filling the queue, offering the autoplay video or the previous row sent, so one
    // send is left to expect.
    ASSERT_TRUE(settle());
    receiver_.clear();
    ASSERT_TRUE(app_->play(row.playing));
    ASSERT_TRUE(settle());
    std::vector<NextTrack> got = receiver_.messages();
    ASSERT_EQ(got.size(), 1u);
    expectVideo(got[0], *row.next);
    EXPECT_EQ(got[0].hasSkipable, row.skipableFalse);
    if (row.skipableFalse) {
      // Checked first because at() throws on a missing key. The entry is sent only to say false; a
      // video that can be skipped carries none.
      ASSERT_NE(got[0].metadata.find("skipable"), got[0].metadata.end());
      EXPECT_EQ(got[0].metadata.at("skipable").v, plist::Value(false).v);
    }
  }
}

TEST_F(YouTubeMusicAdapter, AMoveFetchesOnlyWhenItsSourceOrDestinationIsTheNextIndex) {
  struct Row {
    const char* name;
    long from, to;
    bool fetches;
  };
  // Playing index 1 of five: the next index is 2.
  const Row kCases[] = {
      {"the source is the next index", 2, 4, true},
      {"the destination is the next index", 4, 2, true},
      {"neither", 3, 4, false},
      // The next video changes, but neither row is the next index after the move.
      {"the playing video moves past the next one", 1, 3, false},
  };
  // In the last row the playing video goes from index 1 to 3, so the next index becomes 4, and
  // neither 1 nor 3 equals it: nothing is fetched although another video now follows.
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A move changes the queue and perhaps the playing index, so each row starts from a new
    // controller to keep the table's indexes true.
    app_->reset();
    playIn({kA, kB, kC, kD, kE}, 1);
    ASSERT_TRUE(app_->move(row.from, row.to));
    ASSERT_TRUE(settle());
    std::vector<NextTrack> got = receiver_.messages();
    ASSERT_EQ(got.size(), row.fetches ? 1u : 0u);
    if (row.fetches) {
      // The expected video is read from the app's queue after the move, so the table needs to say
      // only whether a fetch happens.
      std::vector<TrackInfo> queue = app_->queue();
      expectVideo(got[0], queue[static_cast<size_t>(app_->currentIndex() + 1)]);
    }
  }
}

TEST_F(YouTubeMusicAdapter, AddingItemsFetchesOnlyAtTheNextIndexAndReturnsTheAppsResult) {
  playIn({kA, kB, kC});
  struct Row {
    const char* name;
    long long index;
    BOOL expected;  // the app's own answer
    bool fetches;
  };
  // The rows build on each other. From A B C with A playing: adding at 3 gives A B C E; adding at
  // 0 gives E A B C E, so A plays at 1 and the next index is 2; adding at 2 then hits it. Index 9
  // lies beyond the six videos now queued, so the app refuses.
  const Row kCases[] = {
      {"at the end", 3, YES, false},
      {"before the playing video", 0, YES, false},
      {"at the next index", 2, YES, true},  // the playing video moved to 1
      {"outside the queue", 9, NO, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    receiver_.clear();
    Ref<> videos = NSArray::of({youtube_music::makeVideo(kE, Thumbnails{})});
    BOOL got = msgSend<BOOL>(app_->controller(), "addQueueItems:numItemsToReveal:atIndex:"_sel,
                             videos, 1LL, row.index);
    // The hook wraps a method that returns a value, so it must hand back the app's answer, the
    // refusal included.
    EXPECT_EQ(got, row.expected);
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver_.count(), row.fetches ? 1u : 0u);
    if (row.fetches) expectVideo(receiver_.messages()[0], kE);
  }
}

TEST_F(YouTubeMusicAdapter, AutomixChangesFetchWhenTheirIndexesHoldTheNextIndex) {
  playIn({kA, kB, kC, kD});  // next index 1
  struct Row {
    const char* name;
    std::function<void(id)> change;
    std::optional<TrackInfo> sent;
  };
  // The rows run in order on one queue, with A playing at index 0. Removing index 3 leaves A B C
  // and B stays next; removing index 1 leaves A C and sends C; inserting at index 1 gives A E C
  // and sends E.
  const Row kCases[] = {
      {"renderers removed elsewhere",
       [](id c) {
         msgSend<void>(c, "automixController:didRemoveRenderersAtIndexes:"_sel, nil,
                       NSIndexSet::make({3}));
       },
       std::nullopt},
      {"renderers removed at the next index",
       [](id c) {
         msgSend<void>(c, "automixController:didRemoveRenderersAtIndexes:"_sel, nil,
                       NSIndexSet::make({1}));
       },
       kC},
      {"renderers inserted at the next index",
       [](id c) {
         msgSend<void>(c, "automixController:didInsertRenderersAtIndexes:response:"_sel, nil,
                       NSIndexSet::make({1}),
                       NSArray::of({youtube_music::makeVideo(kE, Thumbnails{})}));
       },
       kE},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    receiver_.clear();
    row.change(app_->controller());
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver_.count(), row.sent ? 1u : 0u);
    if (row.sent) expectVideo(receiver_.messages()[0], *row.sent);
  }
}

TEST_F(YouTubeMusicAdapter, TheSameNextVideoIsSentOnEveryTrigger) {
  playIn({kA, kB, kC});
  ASSERT_TRUE(app_->shuffle(false));  // updateMDXPlaybackOrder, nothing changes
  ASSERT_TRUE(app_->shuffle(false));
  ASSERT_TRUE(settle());
  post("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  // Two playback order updates and one manual update make three sends: this adapter does not hold
  // back a video because it was sent last.
  ASSERT_EQ(got.size(), 3u);
  for (const NextTrack& m : got) expectVideo(m, kB);
}

TEST_F(YouTubeMusicAdapter, SkipRemovesTheNextVideoAndItsRemovalSendsTheNewOne) {
  playIn({kA, kB, kC});
  // The skip itself sends nothing: the one message below comes from the hook on the app's removal,
  // which sees index 1, the next index, go.
  post("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC}));
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectVideo(got[0], kC);
  EXPECT_FALSE(got[0].hasSkipable) << "A plays, and A is not the last";
}

// The skip hands the next index to the app's removal, which leaves the queue
// alone; the removal's hook still sees its argument at the next index and
// fetches: there is still no next video.
TEST_F(YouTubeMusicAdapter, SkipWithNothingAfterThePlayingVideoRemovesNothing) {
  // B plays at index 1, so the next index is 2, one past the end of the queue.
  playIn({kA, kB}, 1);
  post("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB}));
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].hasMetadata);
}

TEST_F(YouTubeMusicAdapter, AFailedRequestSendsNothingAndANilImageSendsNoArtwork) {
  playIn({kA, kB});
  // In this mode the request succeeds but brings no image, so the track still goes out, with title
  // and subtitle only.
  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  post("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  EXPECT_EQ(got[0].subtitle, kB.artist);
  EXPECT_FALSE(got[0].artwork.has_value());

  // (Failing last: an update that sends nothing holds back the next one for a while.)
  app_->setArtworkMode(hosts::ArtworkMode::kFail);
  ASSERT_TRUE(app_->shuffle(false));  // a trigger of the app's own
  ASSERT_TRUE(adapter_test::fence());
  // The list was not cleared since the first half, so a count of 1 means that the failed request
  // added nothing.
  EXPECT_EQ(receiver_.count(), 1u) << "there is no error block";
}

TEST_F(YouTubeMusicAdapter, ExactlyThePlaySelectorOfTheVariantIsHooked) {
  const adapters::InstallReport* report = adapters::installReport();
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->allInstalled()) << report->text();
  // Counts the steps instead of looking for one, so a play selector hooked twice fails as well as
  // one not hooked at all.
  int longHooks = 0, shortHooks = 0;
  for (const adapters::StepReport& s : report->steps) {
    longHooks += s.selector == kLongPlay;
    shortHooks += s.selector == kShortPlay;
  }
  bool isLong = kVariant == youtube_music::PlaySelector::kLong;
  EXPECT_EQ(longHooks, isLong ? 1 : 0);
  EXPECT_EQ(shortHooks, isLong ? 0 : 1);
  EXPECT_EQ(report->way, isLong ? "long" : "short");

  // Every video is played through the short selector, which the long
  // variant's controller also has: it fetches only where it is the hooked one.
  playIn({kA, kB, kC});
  // Plays B at index 1, which makes C the next video. The selector is looked up at run time
  // because its name is held in a constant.
  msgSend<void>(app_->controller(), sel_registerName(kShortPlay), 1LL, 1LL, 0.0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(app_->currentIndex(), 1);
  // Both variants move to index 1, as checked above; only the short one has a hook on this method,
  // so only there is C sent.
  ASSERT_EQ(receiver_.count(), isLong ? 0u : 1u);
  if (!isLong) expectVideo(receiver_.messages()[0], kC);
}

TEST_F(YouTubeMusicAdapter, DeallocCancelsBothTokensBeforeTheAppsOwnCleanUp) {
  id controller = app_->controller();
  // The tokens are copied now, because the controller that holds them is gone after the reset.
  int skip = msgSend<int>(controller, "skipNextNotifyToken"_sel);
  int update = msgSend<int>(controller, "manualUpdateNotifyToken"_sel);
  ASSERT_TRUE(notify_is_valid_token(skip));
  ASSERT_TRUE(notify_is_valid_token(update));
  ASSERT_NE(skip, update);

  // Stays empty if the observer never sees the old controller, which keeps that case apart from
  // tokens found cancelled.
  std::optional<std::pair<bool, bool>> validAtCleanUp;
  // Runs during the controller's clean-up, so it only compares the pointer and asks about the
  // copied tokens; it sends the dying object no message.
  youtube_music::setControllerCleanUpObserver([&](id c) {
    if (c == controller)
      validAtCleanUp = {notify_is_valid_token(skip), notify_is_valid_token(update)};
  });
  app_->reset();
  ASSERT_TRUE(validAtCleanUp.has_value()) << "the old controller was deallocated";
  EXPECT_FALSE(validAtCleanUp->first);
  EXPECT_FALSE(validAtCleanUp->second);

  // The new controller has registrations of its own, and only it answers.
  int newSkip = msgSend<int>(app_->controller(), "skipNextNotifyToken"_sel);
  EXPECT_TRUE(notify_is_valid_token(newSkip));
  // A different number shows that the new controller registered for itself and did not take over
  // the cancelled token.
  EXPECT_NE(newSkip, skip);
  playIn({kA, kB});
  post("manualUpdate");
  ASSERT_EQ(receiver_.count(), 1u);
  expectVideo(receiver_.messages()[0], kB);
}

TEST_F(YouTubeMusicAdapter, AControllerThatNeverRanCommonInitCancelsNothing) {
  id controller = app_->controller();
  int skip = msgSend<int>(controller, "skipNextNotifyToken"_sel);
  int update = msgSend<int>(controller, "manualUpdateNotifyToken"_sel);
  {
    // Only alloc is run, so both token fields keep the zero that a new object starts with. When
    // the block ends the last reference goes, and dealloc must not cancel a registration on the
    // strength of that zero.
    Ref<> bare = msgSend<Ref<>>(objc_getClass("YTMQueueController"), "alloc"_sel);
    EXPECT_EQ(msgSend<int>(bare, "skipNextNotifyToken"_sel), 0);
  }  // deallocated here
  EXPECT_TRUE(notify_is_valid_token(skip));
  EXPECT_TRUE(notify_is_valid_token(update));
}

TEST_F(YouTubeMusicAdapter, EveryLiveControllerAnswersTheUpdateNotification) {
  playIn({kA, kB});
  Ref<> second = YouTubeMusicHost::makeController();
  Ref<> videos = NSArray::of(
      {youtube_music::makeVideo(kC, Thumbnails{}), youtube_music::makeVideo(kD, Thumbnails{})});
  // Nothing plays on the second controller, so its next video is the first one added, C.
  msgSend<BOOL>(second, "addQueueItems:numItemsToReveal:atIndex:"_sel, videos, 2LL, 0LL);
  ASSERT_TRUE(settle());
  receiver_.clear();
  post("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  std::vector<std::optional<std::string>> titles{got[0].title, got[1].title};
  // The order in which the two controllers answer is not fixed, so both lists are sorted before
  // they are compared.
  std::sort(titles.begin(), titles.end());
  std::vector<std::optional<std::string>> expected{kB.title, kC.title};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(titles, expected) << "each controller sends its own next video";
}

TEST_F(YouTubeMusicAdapter, TheMediaTimeBecomesTheElapsedTimeOfTheNowPlayingInformation) {
  playIn({kA, kB});
  app_->seek(42.5);
  Ref<NSDictionary> info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
  ASSERT_TRUE(info);
  Ref<> elapsed =
      msgSend<Ref<>>(info, "objectForKey:"_sel, MPNowPlayingInfoPropertyElapsedPlaybackTime);
  EXPECT_DOUBLE_EQ(msgSend<double>(elapsed, "doubleValue"_sel), 42.5);
  // Reads an entry that the app put there itself, to show that the hook adds the elapsed time to
  // the existing information and does not replace it.
  Ref<> title = msgSend<Ref<>>(info, "objectForKey:"_sel, "title"_ns);
  EXPECT_EQ(NSDescription(title.get()), kA.title) << "the app's own entries stay";
  EXPECT_NE(app_->nowPlayingJson().find("42.5"), std::string::npos);

  // Without information, nothing is made up.
  MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(nil);
  // With no information set, a seek must leave it nil; a dictionary holding the elapsed time alone
  // would count as made up.
  app_->seek(7.0);
  EXPECT_FALSE(MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo());
}

// The image service answers after the controller is gone: nothing is sent,
// and the request did not keep the controller alive.
TEST_F(YouTubeMusicAdapter, AResponseAfterItsControllerIsGoneDoesNothing) {
  // The steps of playIn are spelled out because the play must come after the downloads are held,
  // and playIn would settle right after it.
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(settle());
  receiver_.clear();
  // Held before the play, so that the request play(0) makes stays unanswered while the controller
  // goes away.
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(0));
  // A weak reference, so that the test itself does not keep the controller alive and spoil the
  // check below.
  Weak<> controller(app_->controller());
  app_->reset();
  ASSERT_EQ(controller.lock().get(), nullptr);
  // Lets the late answer through while the receiver still listens; without this step the zero
  // count would prove nothing.
  held.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);
}

TEST_F(YouTubeMusicAdapter, SwitchingTheQueuesExtensionAloneSendsTheNextVideo) {
  // Offered before the queue is played, so whatever this sends is dropped by the clear in playIn.
  app_->setAutoplay(&kC);
  playIn({kA, kB}, 1);  // the last queued video plays: the autoplay video is next
  struct Row {
    bool on;
    std::optional<TrackInfo> next;
  };
  // Off comes first: the test starts with the autoplay video C as next, so off takes it away and
  // on brings it back, each a change of its own.
  const Row kCases[] = {{false, std::nullopt}, {true, kC}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.on ? "switched on" : "switched off");
    app_->setAutoExtend(row.on);
    expectOneSend(row.next, "no autoplay without the extension: the empty send");
  }
}

// Where the controller has no nextVideo, the next video is asked for with
// the app's own answer to whether an autoplay video follows the queue.
TEST_F(YouTubeMusicAdapter, TheNextVideoFollowsTheAppsAutoplayAnswer) {
  // Makes sure the program was really built as the variant it claims, since the steps below expect
  // the same results with and without nextVideo.
  EXPECT_EQ(class_respondsToSelector(objc_getClass("YTMQueueController"), "nextVideo"_sel),
            kNextVideo == youtube_music::NextVideo::kAnswered);
  playIn({kA, kB, kC});
  struct Row {
    const char* name;
    std::function<void()> step;
    std::optional<TrackInfo> next;
  };
  // Each row goes on from the one before, starting with A playing in A B C. Playing B makes C
  // next; playing C leaves nothing; offering D makes it next although the queue is unchanged;
  // switching the extension off takes it away again.
  const Row kCases[] = {
      {"a queued video follows", [&] { ASSERT_TRUE(app_->play(1)); }, kC},
      {"the last plays, no autoplay", [&] { ASSERT_TRUE(app_->play(2)); }, std::nullopt},
      {"the last plays, an autoplay video offered", [&] { app_->setAutoplay(&kD); }, kD},
      {"the extension switched off", [&] { app_->setAutoExtend(false); }, std::nullopt},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A failed ASSERT inside a step leaves only its lambda, so the check below still runs for that
    // row.
    row.step();
    expectOneSend(row.next, "nothing follows: the empty send");
  }
}

}  // namespace
