// The Podcasts adapter in the simulated Podcasts app: what the receiver gets
// as the manifest changes, and as the receiver asks for a skip or an update.
#include <gtest/gtest.h>

#include <functional>

#include "adapters/table.h"
#include "hosts/kit/image_service.h"
#include "hosts/podcasts/podcasts_host.h"
#include "mediaplayer/MPNowPlayingInfoCenter.h"
#include "objc/runtime.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/receiver.h"
#include "uikit/UIImage.h"

using adapter_test::NextTrack;
using adapter_test::Receiver;
using adapter_test::settle;
using hosts::TrackInfo;
using podcasts::Removal;

namespace {

const TrackInfo kA{"The Daily", "The New York Times"};
const TrackInfo kB{"Radiolab", "WNYC"};
const TrackInfo kC{"This American Life", "Ira Glass"};
const TrackInfo kD{"Serial", "Sarah Koenig"};
const TrackInfo kE{"99% Invisible", "Roman Mars"};
const std::string kApp = podcasts::kBundleIdentifier;

class PodcastsAdapter : public testing::Test {
 protected:
  // Runs once for the suite, and the order counts: the process takes on the app's identity, then
  // the app's classes are registered, and only then do the adapters' initialisers run, which need
  // those classes to install on.
  static void SetUpTestSuite() {
    adapter_test::becomeApp(kApp);
    podcasts::registerClasses();
    adapters::runAdapterInitialisers();
  }

  void SetUp() override {
    app_ = std::make_unique<podcasts::PodcastsHost>();
    app_->launch();
    // The starting mode for each test; a test that wants missing or stalled artwork sets its own
    // mode afterwards.
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
  }
  void TearDown() override {
    // The image service is shared by the whole process, so a request that never gets its answer,
    // as with kNever, would otherwise outlive its test. It is dropped before the host goes.
    hosts::ImageService::shared().forgetPending();
    ASSERT_TRUE(settle());
    app_->releaseController();
    app_.reset();
  }

  // Queues the episodes, lets their sends settle, forgets what arrived.
  void queueUp(std::initializer_list<TrackInfo> episodes) {
    for (const TrackInfo& e : episodes) ASSERT_TRUE(app_->enqueue(e));
    ASSERT_TRUE(settle());
    // Only the receiver forgets; the adapter still remembers the episode it sent last. With
    // nothing playing the one at index 1 is next, so after queueUp({kA, kB, kC}) that is B, and a
    // following play(0) sends nothing. Tests that need a send therefore play index 1 or later.
    receiver_.clear();
  }
  // Runs a step and gives what it brought.
  std::vector<NextTrack> after(const std::function<hosts::StepResult()>& step) {
    // Messages already there are counted first and left out of the result, so one test can call
    // this several times without clearing the receiver.
    size_t seen = receiver_.count();
    EXPECT_TRUE(step());
    EXPECT_TRUE(settle());
    std::vector<NextTrack> all = receiver_.messages();
    // The min keeps the start of the range inside the vector if the step itself clears the
    // receiver: with 3 seen before and 1 there now, the range starts at 1 and is empty instead of
    // starting past the end.
    return std::vector<NextTrack>(all.begin() + static_cast<long>(std::min(seen, all.size())),
                                  all.end());
  }
  // Posts a control notification and waits until `total` messages arrived in all.
  void control(const std::string& which, size_t total) {
    // total counts from the receiver's last clear, not from this call: after one earlier message,
    // waiting for the answer to an update takes a total of 2.
    adapter_test::postControl(which, kApp);
    ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() >= total; }));
    // The wait above ends as soon as the count is reached; settling afterwards lets surplus
    // messages in, so that a caller's check for an exact count means something.
    ASSERT_TRUE(settle());
  }

  // Declared before app_, so it is there before SetUp launches the app and is destroyed after the
  // host.
  Receiver receiver_;
  std::unique_ptr<podcasts::PodcastsHost> app_;
};

void expectEpisode(const NextTrack& m, const TrackInfo& episode, bool skipable) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata) << "an upcoming episode, not the empty send";
  EXPECT_EQ(m.title, episode.title);
  EXPECT_EQ(m.subtitle, episode.artist);
  ASSERT_TRUE(m.hasSkipable);
  // at() throws for a missing key, which is why hasSkipable is asserted first.
  EXPECT_EQ(m.metadata.at("skipable").v, plist::Value(skipable).v);
  ASSERT_TRUE(m.artwork.has_value());
  EXPECT_TRUE(adapter_test::isArtworkOf(*m.artwork, episode));
  // The artwork travels as PNG data, so it is decoded to check its size; the null check must come
  // before pixelWidth is read.
  Ref<UIImage> image = UIImage::fromPNG(m.artwork->data(), m.artwork->size());
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(image->pixelWidth(), 120u) << "60 points at the main screen's scale";
}

// The empty send is still a message: it names the app and lacks only the metadata. No message at
// all is a different result, which the tests check as an empty vector.
void expectEmpty(const NextTrack& m) {
  EXPECT_EQ(m.app, kApp);
  EXPECT_FALSE(m.hasMetadata) << "no upcoming episode: the empty send";
}

TEST_F(PodcastsAdapter, TheLaunchMakesTheSharedControllerBeforeTheAppsOwnLaunchCode) {
  // The adapter's hook on the launch has to run ahead of the app's own code; a controller made
  // later would fail here.
  EXPECT_TRUE(app_->controllerMadeBeforeLaunchCode());
  const adapters::InstallReport* report = adapters::installReport();
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->allInstalled()) << report->text();
}

TEST_F(PodcastsAdapter, SendsTheEpisodeAfterTheCurrentOne) {
  queueUp({kA, kB, kC, kD, kE});
  // C at index 2 is current, so D at index 3 is next. With index 4 current, the last of five,
  // there is no index 5 and the empty send follows.
  std::vector<NextTrack> got = after([&] { return app_->play(2); });
  ASSERT_EQ(got.size(), 1u);
  expectEpisode(got[0], kD, false);
  got = after([&] { return app_->play(4); });
  ASSERT_EQ(got.size(), 1u);
  expectEmpty(got[0]);
}

TEST_F(PodcastsAdapter, WithNoCurrentEpisodeTheOneAtIndexOneIsNext) {
  ASSERT_TRUE(app_->enqueue(kA));
  ASSERT_TRUE(settle());
  ASSERT_EQ(receiver_.count(), 1u);
  expectEmpty(receiver_.messages()[0]);  // a count of 1: nothing at index 1
  // The second episode fills index 1, so B becomes next without anything playing.
  std::vector<NextTrack> got = after([&] { return app_->enqueue(kB); });
  ASSERT_EQ(got.size(), 1u);
  expectEpisode(got[0], kB, false);
  ASSERT_TRUE(app_->play(0));  // B stays next: not sent again
  ASSERT_TRUE(app_->enqueue(kC));
  // Stopping takes the current index to -1 and the next one back to index 1, which is B. Nothing
  // settles after the play and the enqueue above, so a late send from either of them could also
  // turn up in this result.
  got = after([&] { return app_->stop(); });
  EXPECT_TRUE(got.empty()) << "B is next again and was the last one sent";
  EXPECT_EQ(app_->currentIndex(), -1);
}

TEST_F(PodcastsAdapter, SkipableFollowsTheUpNextList) {
  struct Row {
    const char* name;
    long upNext;
    bool fromUpNext;
    bool skipable;
  };
  // The rows come down to one comparison: skipable when the up-next list holds more than the
  // episode now playing from it. That is 0 > 0 false, 1 > 1 false, 1 > 0 true and 2 > 1 true.
  const Row kCases[] = {
      {"an empty up-next list", 0, false, false},
      {"one up-next episode, playing from up-next", 1, true, false},
      {"one up-next episode, not playing from it", 1, false, true},
      {"two up-next episodes", 2, true, true},
  };
  queueUp({kA, kB, kC});
  ASSERT_TRUE(app_->play(0));
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(app_->setUpNextSize(row.upNext));
    ASSERT_TRUE(app_->setPlayingFromUpNext(row.fromUpNext));
    ASSERT_TRUE(settle());
    // B is next in every row and was already sent, so changing the up-next values sends nothing by
    // itself. manuallyUpdate sends all the same, and so brings the new skipable value to the
    // receiver.
    std::vector<NextTrack> got = after([&] {
      msgSend<void>(app_->controller(), "manuallyUpdate"_sel);
      return hosts::StepResult::done();
    });
    ASSERT_EQ(got.size(), 1u);
    expectEpisode(got[0], kB, row.skipable);
  }
}

TEST_F(PodcastsAdapter, TheSameNextEpisodeIsSentOnceUntilAnUpdate) {
  queueUp({kA, kB, kC});  // B was sent: with no current episode it is next
  ASSERT_EQ(after([&] { return app_->play(1); }).size(), 1u);
  EXPECT_TRUE(after([&] { return app_->setUpNextSize(3); }).empty())
      << "a change that leaves C next sends nothing";
  // A total of 2: C's send for play(1) and the one this update asks for. The change of the up-next
  // size must not have added another.
  control("manualUpdate", 2);
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  expectEpisode(got[1], kC, true);
  // Going from 3 to 0 turns skipable from true to false, and still nothing is sent: the check for
  // a repeat looks at the episode, not at skipable.
  EXPECT_TRUE(after([&] { return app_->setUpNextSize(0); }).empty());
}

TEST_F(PodcastsAdapter, TheEmptySendForgetsTheLastSentEpisode) {
  queueUp({kA, kB, kC});
  ASSERT_EQ(after([&] { return app_->play(1); }).size(), 1u);  // C
  // C at index 2 is the last one, so nothing is next. This empty send must also wipe the record of
  // C, or the return to index 1 below would be taken for a repeat.
  std::vector<NextTrack> got = after([&] { return app_->play(2); });
  ASSERT_EQ(got.size(), 1u);
  expectEmpty(got[0]);
  got = after([&] { return app_->play(1); });
  ASSERT_EQ(got.size(), 1u) << "C is sent again after the empty send";
  expectEpisode(got[0], kC, false);
}

TEST_F(PodcastsAdapter, AnEpisodeWithoutAnImageSendsTitleSubtitleAndSkipableOnly) {
  // Set before queueing, because queueUp already makes the adapter send B and ask for its artwork.
  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  queueUp({kA, kB, kC});
  std::vector<NextTrack> got = after([&] { return app_->play(1); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kC.title);
  EXPECT_EQ(got[0].subtitle, kC.artist);
  EXPECT_TRUE(got[0].hasSkipable);
  EXPECT_FALSE(got[0].artwork.has_value());
  // Title, subtitle and skipable; a placeholder image would make it four.
  EXPECT_EQ(got[0].metadata.size(), 3u);
}

TEST_F(PodcastsAdapter, ACompositeManifestIsReadWhenThereIsNoPlainOne) {
  app_->setCompositeManifest(true);
  queueUp({kA, kB, kC});
  // Makes sure the host really hides the plain manifest. Otherwise the test could pass through
  // manifest and show nothing about the composite one.
  EXPECT_FALSE(msgSend<BOOL>(app_->controller(), "respondsToSelector:"_sel, "manifest"_sel));
  std::vector<NextTrack> got = after([&] { return app_->play(1); });
  ASSERT_EQ(got.size(), 1u);
  expectEpisode(got[0], kC, false);
}

TEST_F(PodcastsAdapter, ThePlainManifestIsPreferredToTheCompositeOne) {
  // compositeManifest answers another manifest, whose next episode is E.
  ASSERT_TRUE(app_->fillOtherManifest({kD, kE}));
  queueUp({kA, kB, kC});
  std::vector<NextTrack> got = after([&] { return app_->play(1); });
  ASSERT_EQ(got.size(), 1u);
  // C comes from the plain manifest. Had the composite one been read, the message would carry E.
  expectEpisode(got[0], kC, false);
}

TEST_F(PodcastsAdapter, ARemovalThatAnswersNoFetchesNothing) {
  app_->setRemoval(Removal::kRefuse);
  queueUp({kA, kB, kC, kD});
  ASSERT_EQ(after([&] { return app_->play(1); }).size(), 1u);  // C
  // With nothing recorded as sent, a fetch after the refusal would send C.
  msgSend<void>(app_->controller(), "setLastSentEpisode:"_sel, nil);
  std::vector<NextTrack> got = after([&] {
    msgSend<void>(app_->controller(), "skipNext"_sel);
    return hosts::StepResult::done();
  });
  // One call shows that the removal was tried and refused. With a count of 0 the silence below
  // would only mean that the skip never got that far.
  EXPECT_EQ(app_->offsetRemovals(), 1);
  EXPECT_EQ(app_->queue().size(), 4u);
  EXPECT_TRUE(got.empty()) << "the app removed nothing: nothing is fetched or sent";
}

TEST_F(PodcastsAdapter, ASkipLeavesTheLastSentEpisodeAlone) {
  // The same episode twice after the current one: once the first is removed,
  // the next one is equal to the episode last sent.
  queueUp({kA, kB, kC, kC});
  // With B current, the first C at index 2 is next and becomes the episode last sent.
  ASSERT_EQ(after([&] { return app_->play(1); }).size(), 1u);  // C
  std::vector<NextTrack> got = after([&] {
    msgSend<void>(app_->controller(), "skipNext"_sel);
    return hosts::StepResult::done();
  });
  // The removal did happen, one C is gone, so the silence below comes from the comparison with the
  // last sent episode and not from a failed skip.
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kC}));
  EXPECT_TRUE(got.empty()) << "the next episode is equal to the one last sent";
}

TEST_F(PodcastsAdapter, SkipRemovesTheNextEpisodeByTheFirstRemovalTheAppAnswers) {
  struct Row {
    const char* name;
    Removal removal;
    // How often each kind of removal must be called. A refused removal by offset counts as a call,
    // and it must not lead to a second try by content identifier.
    int offsetCalls, contentCalls;
    bool removed;
  };
  const Row kCases[] = {
      {"both answered: by offset only", Removal::kOffset, 1, 0, true},
      {"by content identifier", Removal::kContent, 0, 1, true},
      {"neither answered", Removal::kNone, 0, 0, false},
      {"refused", Removal::kRefuse, 1, 0, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // make_unique builds the new host before the assignment destroys the old one. Releasing the
    // old controller first keeps two from being alive at once and both answering the
    // notifications.
    app_->releaseController();
    app_ = std::make_unique<podcasts::PodcastsHost>();
    app_->launch();
    app_->setRemoval(row.removal);
    queueUp({kA, kB, kC, kD});
    ASSERT_EQ(after([&] { return app_->play(1); }).size(), 1u);  // C next
    // Starts the count from zero, so that the totals of 1 below mean the first message after the
    // skip.
    receiver_.clear();
    adapter_test::postControl("skipNext", kApp);
    if (row.removed) {
      // After a successful removal the adapter fetches by itself, so the skip's own send of D can
      // be waited for.
      ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() >= 1; }));
    } else {
      // The update that follows is handled after the skip: its send is the fence.
      control("manualUpdate", 1);
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(app_->offsetRemovals(), row.offsetCalls);
    EXPECT_EQ(app_->contentRemovals(), row.contentCalls);
    std::vector<NextTrack> got = receiver_.messages();
    // Exactly one in either case: D from the skip's fetch, or C from the update alone. A refused
    // skip that sent something too would make two.
    ASSERT_EQ(got.size(), 1u);
    if (row.removed) {
      EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kD}));
      expectEpisode(got[0], kD, false);
    } else {
      EXPECT_EQ(app_->queue().size(), 4u);
      expectEpisode(got[0], kC, false);  // the update's send, nothing else
    }
  }
}

TEST_F(PodcastsAdapter, TheOffsetIsTheNextIndexAndTheCenterThePodcastsPlayers) {
  queueUp({kA, kB, kC, kD});
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(settle());
  // Called on the controller directly and not by notification, so its result can be read on the
  // next line without waiting.
  msgSend<void>(app_->controller(), "skipNext"_sel);
  EXPECT_EQ(app_->lastOffset(), 2) << "the index itself, not the distance from the current one";
  EXPECT_EQ(app_->lastCenter(), MPNowPlayingInfoCenter::forPlayer("Podcasts"));
  // The first skip took C out, which leaves A, B and D. With nothing current, B at index 1 is the
  // one the second skip removes.
  ASSERT_TRUE(app_->stop());
  msgSend<void>(app_->controller(), "skipNext"_sel);
  EXPECT_EQ(app_->lastOffset(), 1) << "no current episode: the one at index 1";
}

TEST_F(PodcastsAdapter, SkipWithoutANextEpisodeRemovesNothing) {
  queueUp({kA, kB});
  // B is the last episode, so there is no next one. The skip has to stop before it calls a removal
  // with an index past the end.
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(settle());
  msgSend<void>(app_->controller(), "skipNext"_sel);
  EXPECT_EQ(app_->offsetRemovals(), 0);
  EXPECT_EQ(app_->queue().size(), 2u);
}

TEST_F(PodcastsAdapter, ArtworkThatNeverArrivesStillCountsAsSent) {
  // Has to be set before queueUp, since queueing B already asks for its artwork, and that request
  // must be the one that never ends.
  app_->setArtworkMode(hosts::ArtworkMode::kNever);
  queueUp({kA, kB});
  // B was recorded when its artwork was asked for, not when a message went out. So play(0), which
  // leaves B next, does not try again.
  EXPECT_TRUE(after([&] { return app_->play(0); }).empty());
  app_->setArtworkMode(hosts::ArtworkMode::kOk);
  EXPECT_TRUE(after([&] { return app_->setUpNextSize(1); }).empty()) << "B is recorded as sent";
  // The first message since the queueing: an update sends B in spite of the record. Skipable is
  // true because one up-next episode waits and the current one is not playing from that list.
  control("manualUpdate", 1);
  expectEpisode(receiver_.messages()[0], kB, true);
}

TEST_F(PodcastsAdapter, ACompletionAfterItsControllerIsGoneSendsNothing) {
  queueUp({kA, kB, kC});
  // Made after queueUp, so B's artwork is finished with and only C's request is caught.
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(1));  // C's artwork waits behind the held download
  // A weak reference, so that the test itself does not keep alive the controller whose end it
  // checks.
  Weak<> controller(app_->controller());
  app_->releaseController();
  ASSERT_EQ(controller.lock().get(), nullptr) << "the request must not keep the controller alive";
  // The held download completes only now, with its controller already gone; the completion has to
  // notice that and send nothing.
  held.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);
  // TearDown releases the controller of whatever host app_ holds, so the test leaves a launched
  // one behind.
  app_ = std::make_unique<podcasts::PodcastsHost>();
  app_->launch();
}

}  // namespace
