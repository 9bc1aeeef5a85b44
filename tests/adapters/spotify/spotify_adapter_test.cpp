// The Spotify adapter in the simulated Spotify app: what the receiver gets as
// the player's state changes, and what the skip and update notifications do.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/receiver.h"
#include "uikit/UIImage.h"

using adapter_test::NextTrack;
using adapter_test::Receiver;
using adapter_test::settle;
using hosts::TrackInfo;

namespace {

const TrackInfo kA{"Blue in Green", "Miles Davis"};
const TrackInfo kB{"So What", "Miles Davis"};
const TrackInfo kC{"Naima", "John Coltrane"};
const TrackInfo kQ{"Footprints", "Wayne Shorter"};
const std::string kApp = spotify::kBundleIdentifier;

class SpotifyAdapter : public adapter_test::AdapterTest<"spotify", spotify::SpotifyHost> {
 protected:
  // The app is made but not launched: the tests see what the launch does.
  void SetUp() override {
    makeApp();
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
  }

  // Launches the app, queues the tracks and plays the first, then waits
  // until its next track arrived.
  void playFirstOf(std::initializer_list<TrackInfo> tracks) {
    app_->launch();
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(settle());
    receiver_.clear();
    ASSERT_TRUE(app_->play(0));
    ASSERT_TRUE(receiver_.waitForCount(1));
    ASSERT_TRUE(settle());
  }
  std::vector<NextTrack> arrivedSince(size_t seen) {
    std::vector<NextTrack> all = receiver_.messages();
    return std::vector<NextTrack>(all.begin() + std::min(seen, all.size()), all.end());
  }
  void update() {
    size_t before = receiver_.count();
    adapter_test::postControl("manualUpdate", kApp);
    ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() > before; }));
    ASSERT_TRUE(settle());
  }
};

void expectTrack(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  EXPECT_FALSE(m.hasSkipable) << "this adapter never sends skipable";
  ASSERT_TRUE(m.artwork.has_value());
  // The size the adapter asks for: 60 points.
  EXPECT_TRUE(adapter_test::isArtworkOf(*m.artwork, track, 60));
}

TEST_F(SpotifyAdapter, LaunchMakesTheViewModelFollowThePlayer) {
  EXPECT_FALSE(app_->viewModelUpdatesEnabled()) << "the app starts with updates off";
  app_->launch();
  EXPECT_TRUE(app_->viewModelUpdatesEnabled());
  Ref<> loader = msgSend<Ref<>>(app_->viewModel(), "imageLoader"_sel);
  ASSERT_NE(loader.get(), nullptr);
  // Made by the app's factory for this program's own source.
  Ref<> source = msgSend<Ref<>>(loader, "sourceIdentifier"_sel);
  EXPECT_TRUE(msgSend<BOOL>(source, "isEqual:"_sel, "se.quillstone.ondeck"_ns))
      << NSDescription(source);
}

TEST_F(SpotifyAdapter, SendsTheFirstUpcomingTrackOnceForBothStateChangeHooks) {
  int sessionChanges = app_->audioSessionStateChanges();
  playFirstOf({kA, kB, kC});
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u) << "the view model and the audio session both heard the change";
  expectTrack(got[0], kB);
  EXPECT_GT(app_->audioSessionStateChanges(), sessionChanges)
      << "the audio session's own method still ran";
}

TEST_F(SpotifyAdapter, SendsTheNewNextTrackWhenItChangesAndNothingWhileItStays) {
  playFirstOf({kA, kB, kC});
  struct Row {
    const char* name;
    std::function<hosts::StepResult(spotify::SpotifyHost&)> step;
  };
  // The expected message follows from the player's upcoming tracks after each row.
  const Row kCases[] = {
      {"a track after the next one is added", [](auto& app) { return app.enqueue(kQ); }},
      {"the next track", [](auto& app) { return app.next(); }},
      {"a queued track plays next", [](auto& app) { return app.queueNext(kA); }},
      {"later tracks swap places", [](auto& app) { return app.move(2, 3); }},
  };
  TrackInfo lastNext = kB;
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    size_t seen = receiver_.count();
    hosts::StepResult done = row.step(*app_);
    ASSERT_TRUE(done) << done.error().reason;
    ASSERT_TRUE(settle());
    std::vector<TrackInfo> upcoming = app_->upcoming();
    ASSERT_FALSE(upcoming.empty());
    std::vector<NextTrack> got = arrivedSince(seen);
    if (upcoming[0] == lastNext) {
      EXPECT_TRUE(got.empty()) << "the same next track is sent once";
    } else {
      ASSERT_EQ(got.size(), 1u);
      expectTrack(got[0], upcoming[0]);
    }
    lastNext = upcoming[0];
  }
}

TEST_F(SpotifyAdapter, UpdateNotificationResendsTheSameNextTrack) {
  playFirstOf({kA, kB});
  update();
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[1], kB);
}

TEST_F(SpotifyAdapter, EmptyFutureMakesEmptySendsAndKeepsTheLastSentTrack) {
  playFirstOf({kA, kB});      // B sent
  ASSERT_TRUE(app_->next());  // B plays: nothing upcoming
  ASSERT_TRUE(settle());
  std::vector<NextTrack> empties = arrivedSince(1);
  // One empty send per hook that heard the change (the view model's and the
  // audio session's).
  ASSERT_EQ(empties.size(), 2u);
  for (const NextTrack& m : empties) {
    EXPECT_EQ(m.app, kApp);
    EXPECT_FALSE(m.hasMetadata);
  }
  // B is next again: it was the last track sent, so nothing goes out...
  ASSERT_TRUE(app_->previous());
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 3u);
  // ...until the receiver asks for an update.
  update();
  ASSERT_EQ(receiver_.count(), 4u);
  expectTrack(receiver_.messages()[3], kB);
}

TEST_F(SpotifyAdapter, SkipRemovesTheFirstTrackOfTheViewModelsLists) {
  struct Row {
    const char* name;
    std::vector<TrackInfo> context;        // enqueued, then the first one plays
    std::vector<TrackInfo> queued;         // added with "add to queue" afterwards
    std::vector<TrackInfo> upcomingAfter;  // the player's upcoming tracks after the skip
  };
  // futureTracks lists the queued tracks, upNextTracks the context's after them.
  const Row kCases[] = {
      {"both lists: the first of futureTracks (the queued track) goes",
       {kA, kB, kC},
       {kQ},
       {kB, kC}},
      {"only futureTracks (a queued track)", {kA}, {kQ}, {}},
      {"only upNextTracks (the context's tracks)", {kA, kB, kC}, {}, {kC}},
      {"both empty: nothing goes", {kA}, {}, {}},
  };
  auto titles = [](const std::vector<TrackInfo>& tracks) {
    std::vector<std::string> out;
    for (const TrackInfo& t : tracks) out.push_back(t.title);
    return out;
  };
  auto listed = [&](const char* list) {
    Ref<> source = msgSend<Ref<>>(app_->viewModel(), "dataSource"_sel);
    std::vector<std::string> out;
    Ref<> tracks = msgSend<Ref<>>(source, sel_registerName(list));
    if (NSArray* array = ns_cast<NSArray>(tracks)) {
      for (id t : *array) out.push_back(spotify::trackInfo(t).title);
    }
    return out;
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    app_ = std::make_unique<spotify::SpotifyHost>();
    app_->launch();
    for (const TrackInfo& t : row.context) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(0));
    for (const TrackInfo& t : row.queued) ASSERT_TRUE(app_->queueNext(t));
    ASSERT_TRUE(settle());
    std::vector<TrackInfo> before = app_->upcoming();
    EXPECT_EQ(listed("futureTracks"), titles(row.queued));
    EXPECT_EQ(listed("upNextTracks"),
              titles(std::vector<TrackInfo>(row.context.begin() + 1, row.context.end())));

    adapter_test::postControl("skipNext", kApp);
    adapter_test::runMainUntil([&] { return app_->upcoming() != before; },
                               std::chrono::milliseconds(row.upcomingAfter == before ? 200 : 5000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(app_->upcoming(), row.upcomingAfter);
  }
}

TEST_F(SpotifyAdapter, SkipRemovesTheTrackTheReceiverWasToldIsNext) {
  struct Row {
    const char* name;
    std::vector<TrackInfo> context;                   // enqueued, then the first one plays
    std::vector<TrackInfo> queued;                    // added with "add to queue" afterwards
    TrackInfo toldNext;                               // what the receiver last got before the skip
    std::vector<std::optional<TrackInfo>> sentAfter;  // what arrives after it; nullopt: empty
    std::vector<TrackInfo> upcomingAfter;             // the player's upcoming tracks then
  };
  const Row kCases[] = {
      {"both lists: the queued track goes, the context's next one follows",
       {kA, kB, kC},
       {kQ},
       kQ,
       {kB},
       {kB, kC}},
      {"two queued tracks: the second one follows", {kA, kB}, {kQ, kC}, kQ, {kC}, {kC, kB}},
      {"only the context's tracks: the one after follows", {kA, kB, kC}, {}, kB, {kC}, {kC}},
      // The skip itself sends nothing: the copy behind is the track already sent.
      {"the next track twice in a row: nothing new", {kA, kB, kB}, {}, kB, {}, {kB}},
      // One empty send per hook that heard the change (the view model's and the
      // audio session's).
      {"the last upcoming track: empty sends", {kA}, {kQ}, kQ, {std::nullopt, std::nullopt}, {}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    app_ = std::make_unique<spotify::SpotifyHost>();
    app_->launch();
    for (const TrackInfo& t : row.context) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(0));
    for (const TrackInfo& t : row.queued) ASSERT_TRUE(app_->queueNext(t));
    ASSERT_TRUE(settle());
    std::vector<NextTrack> told = receiver_.messages();
    ASSERT_FALSE(told.empty());
    expectTrack(told.back(), row.toldNext);
    std::vector<TrackInfo> before = app_->upcoming();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before[0], row.toldNext);

    size_t seen = receiver_.count();
    adapter_test::postControl("skipNext", kApp);
    ASSERT_TRUE(adapter_test::runMainUntil([&] { return app_->upcoming() != before; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(app_->upcoming(), row.upcomingAfter);
    std::vector<NextTrack> got = arrivedSince(seen);
    ASSERT_EQ(got.size(), row.sentAfter.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (row.sentAfter[i]) {
        expectTrack(got[i], *row.sentAfter[i]);
      } else {
        EXPECT_EQ(got[i].app, kApp);
        EXPECT_FALSE(got[i].hasMetadata) << "an empty send";
      }
    }
  }
}

TEST_F(SpotifyAdapter, DisableUpdatesDoesNothingEvenBeforeSetUp) {
  msgSend<void>(app_->viewModel(), "enableUpdates"_sel);
  msgSend<void>(app_->viewModel(), "disableUpdates"_sel);
  EXPECT_TRUE(app_->viewModelUpdatesEnabled());
  app_->launch();
  msgSend<void>(app_->viewModel(), "disableUpdates"_sel);
  EXPECT_TRUE(app_->viewModelUpdatesEnabled());
}

TEST_F(SpotifyAdapter, WithoutAnImageLoaderNothingIsSent) {
  // The bar view has not loaded: the view model has no image loader yet.
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);
  // Once it has one, the update sends the next track.
  app_->launch();
  update();
  ASSERT_EQ(receiver_.count(), 1u);
  expectTrack(receiver_.messages()[0], kB);
}

TEST_F(SpotifyAdapter, ALoaderWithoutAnImageGivesTheAppsPlaceholder) {
  app_->setArtworkMode(hosts::ArtworkMode::kFail);
  playFirstOf({kA, kB});
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  ASSERT_TRUE(got[0].artwork.has_value());
  EXPECT_TRUE(adapter_test::hasPixels(*got[0].artwork, spotify::placeholderPixels()));
}

TEST_F(SpotifyAdapter, EveryBarViewLoadGivesTheViewModelANewLoader) {
  app_->launch();
  Ref<> first = msgSend<Ref<>>(app_->viewModel(), "imageLoader"_sel);
  app_->loadBarView();
  Ref<> second = msgSend<Ref<>>(app_->viewModel(), "imageLoader"_sel);
  EXPECT_NE(second.get(), nullptr);
  EXPECT_NE(second.get(), first.get());
}

// Image loaders of the app's other kinds, standing in for the factory's.
// One calls its completion twice at once: with the track's picture, then
// without one.
Ref<> loadTwice(id, SEL, id url, CGSize size, Block* completion) {
  callBlock<void>(completion, hosts::trackArtwork(hosts::artworkSeed(kB), size.width).get());
  callBlock<void>(completion, nil);
  return nullptr;
}
Class twiceLoaderClass() {
  static Class cls =
      ClassBuilder("TestTwiceImageLoader", "NSObject")
          .method<&loadTwice>("loadImageForURL:imageSize:completion:", "@@:@{CGSize=dd}@?")
          .build();
  return cls;
}

TEST_F(SpotifyAdapter, ALoaderCallingBackTwiceSendsTwiceWithTheLastImageItGave) {
  app_->launch();
  msgSend<void>(app_->viewModel(), "setImageLoader:"_sel,
                msgSend<Ref<>>(twiceLoaderClass(), "new"_sel));
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(settle());
  receiver_.clear();
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  // Without an image the second time, the picture of the first call stays.
  expectTrack(got[0], kB);
  expectTrack(got[1], kB);
}

TEST_F(SpotifyAdapter, ALoaderThatCannotLoadSendsNothingUntilAnUpdateWithOneThatCan) {
  app_->launch();
  Ref<> usable = msgSend<Ref<>>(app_->viewModel(), "imageLoader"_sel);
  msgSend<void>(app_->viewModel(), "setImageLoader:"_sel,
                msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel));
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);

  msgSend<void>(app_->viewModel(), "setImageLoader:"_sel, usable);
  update();  // fetchOndeck forgets the last-sent track first
  ASSERT_EQ(receiver_.count(), 1u);
  expectTrack(receiver_.messages()[0], kB);
}

// The loader's completion comes after the view model is gone: nothing is sent.
// The completion needs nothing of the view model: it still sends the track
// it was made for, without keeping the view model alive meanwhile.
TEST_F(SpotifyAdapter, ACompletionAfterItsViewModelIsGoneStillSendsItsTrack) {
  app_->launch();
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(settle());
  receiver_.clear();

  // Hold the download thread, so the adapter's request waits behind this one.
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(0));
  Weak<> model(app_->viewModel());
  app_.reset();
  ASSERT_EQ(model.lock().get(), nullptr) << "the request must not keep the view model alive";
  held.release();
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  ASSERT_TRUE(got[0].artwork.has_value());
  EXPECT_TRUE(adapter_test::isArtworkOf(*got[0].artwork, kB));
  app_ = std::make_unique<spotify::SpotifyHost>();
}

}  // namespace
