// The SoundCloud adapter in the simulated SoundCloud app: what the receiver
// gets as the user plays and edits the queue and the app preloads the next
// track, and what the receiver's requests do.
#include <gtest/gtest.h>

#include "hosts/kit/image_service.h"
#include "hosts/soundcloud/soundcloud_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/track_checks.h"

using adapter_test::NextTrack;
using hosts::TrackInfo;

namespace {

// Works from the app's preloading: when the item behind the current one changes or is played
// towards again, the app preloads it, the adapter loads its picture and the message follows. The
// tests compare the messages with the host's own list of preloaded titles, with the queue and with
// the number of image loaders made. There is no memory of the last item sent, so repeats go out
// again. Where nothing comes next the adapter stays silent, without an empty send.
const TrackInfo kA{"Old Town Road", "Lil Nas X"};
const TrackInfo kB{"XO Tour Llif3", "Lil Uzi Vert"};
const TrackInfo kC{"Lucid Dreams", "Juice WRLD"};
const TrackInfo kD{"Look at Me!", "XXXTENTACION"};
const std::string kApp = soundcloud::kBundleIdentifier;

// The base set-up comes first because it provides the app whose artwork mode is set here. Tests
// for missing pictures change the mode afterwards.
class SoundCloudAdapter
    : public adapter_test::AdapterTest<"soundcloud", soundcloud::SoundCloudHost> {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
  }
  id service() const { return app_->service(); }
};

// The skipable key must be present and false, not merely absent.
void expectTrack(const NextTrack& m, const TrackInfo& track) {
  EXPECT_TRUE(adapter_test::isNextTrack(m, kApp, track, adapter_test::Skipable::kNo));
}

TEST_F(SoundCloudAdapter, EachPreloadSendsTheNextItemNotSkipable) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  EXPECT_TRUE(arrived().empty()) << "nothing plays, nothing is preloaded";
  ASSERT_TRUE(app_->play(0));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(adapter_test::isNextTrack(got[0], kApp, kB, adapter_test::Skipable::kNo,
                                        soundcloud::kArtworkPoints));

  // Every change of the item after the current one: the app preloads, the
  // adapter sends (once its artwork came before the next change: a later
  // answer for an item no longer next is not sent).
  ASSERT_TRUE(app_->next());
  ASSERT_TRUE(adapter_test::settle());
  ASSERT_TRUE(app_->insert(2, kD));
  got = arrived();
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[0], kC);
  expectTrack(got[1], kD);
  EXPECT_EQ(app_->preloaded(), (std::vector<std::string>{kB.title, kC.title, kD.title}));
}

// The app keeps an item only while its queue holds it: neither the
// service's record of what it preloaded nor the adapter keeps a removed one.
TEST_F(SoundCloudAdapter, AnItemRemovedAfterItsPreloadIsLetGo) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  Weak<> preloaded(msgSend<Ref<>>(service(), "nextItemWithInteraction:"_sel, 0LL).get());
  ASSERT_EQ(soundcloud::trackItemInfo(preloaded.lock().get()).title, kB.title);

  ASSERT_TRUE(app_->remove(1));
  got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kC);
  EXPECT_EQ(preloaded.lock().get(), nullptr) << "the removed item is still alive";
}

// Two plays of the same index and one update give three equal messages.
TEST_F(SoundCloudAdapter, TwoPreloadsOfTheSameItemSendTwiceAndSoDoesTheUpdate) {
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(app_->play(0));
  control("manualUpdate");
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 3u);
  for (const NextTrack& m : got) expectTrack(m, kB);
}

TEST_F(SoundCloudAdapter, NoNextItemSendsNothingAtAll) {
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  arrived();
  ASSERT_TRUE(app_->play(1));  // the last item: nothing comes after it
  // Calls the hooked method directly with no item, a case separate from an app that simply has
  // nothing to preload.
  msgSend<void>(service(), "preloadItemAfterItem:"_sel, nil);
  control("manualUpdate");
  EXPECT_TRUE(arrived().empty()) << "no empty send either";
}

TEST_F(SoundCloudAdapter, ASkipRequestChangesNothing) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  arrived();
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kC}));
  EXPECT_EQ(app_->currentIndex(), 0);
  EXPECT_TRUE(arrived().empty());
  // The service does not answer the selector at all, so the request has nothing to act on there.
  EXPECT_FALSE(msgSend<BOOL>(service(), "respondsToSelector:"_sel, "skipNext"_sel));
}

// A failed load and a load that ends without a picture differ: the first suppresses the message,
// the second lets it go out with the artwork key left out.
TEST_F(SoundCloudAdapter, ALoadThatFailsSendsNothingAndOneWithoutAPictureSendsNoArtwork) {
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  app_->setArtworkMode(hosts::ArtworkMode::kFail);
  ASSERT_TRUE(app_->play(0));
  EXPECT_TRUE(arrived().empty());

  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  // Same queue and same next item as before, so the mode alone accounts for the different result.
  ASSERT_TRUE(app_->play(0));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  EXPECT_EQ(got[0].metadata.at("skipable"), plist::Value(false));
  EXPECT_FALSE(got[0].artwork.has_value());
}

// The loader is made once in the process, for the service that first asked;
// another service gets none.
TEST_F(SoundCloudAdapter, TheImageLoaderIsMadeOncePerProcess) {
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(app_->play(0));
  arrived();
  // The counter belongs to the process, not to this test, so it must still be 1 after two preloads
  // here and any tests that ran earlier.
  EXPECT_EQ(soundcloud::loadersMade(), 1);
  Ref<> loader = msgSend<Ref<>>(service(), "getImageLoader"_sel);
  EXPECT_TRUE(loader);
  // Asking again must give the same object, not an equal new one.
  EXPECT_EQ(msgSend<Ref<>>(service(), "getImageLoader"_sel).get(), loader.get());

  Ref<> another = msgSend<Ref<>>(objc_getClass("PlaybackService"), "new"_sel);
  // An empty result is expected here, so callers have to cope with a service that has no loader.
  // The count below confirms that none was made and thrown away.
  EXPECT_FALSE(msgSend<Ref<>>(another, "getImageLoader"_sel));
  EXPECT_EQ(soundcloud::loadersMade(), 1);
}

// The interaction tells the service why the next item is asked for; the
// adapter only looks ahead, so it asks with none (0), on every trigger.
TEST_F(SoundCloudAdapter, AsksForTheNextItemWithNoInteraction) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(adapter_test::settle());
  ASSERT_TRUE(app_->next());
  control("manualUpdate");
  EXPECT_EQ(arrived().size(), 3u);
  EXPECT_EQ(app_->interactionsAsked(), (std::vector<long>{0, 0, 0}));
}

}  // namespace
