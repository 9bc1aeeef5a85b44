// The TIDAL adapter in the simulated TIDAL app: what the receiver gets as
// the queue changes, where the artwork comes from, and what the skip and
// update notifications do.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/NSArray.h"
#include "hosts/kit/artwork.h"
#include "hosts/tidal/tidal_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/receiver.h"

using adapter_test::NextTrack;
using hosts::TrackInfo;

namespace {

const TrackInfo kA{"Formation", "Beyonce"};
const TrackInfo kB{"Hold Up", "Beyonce"};
const TrackInfo kC{"Sorry", "Beyonce"};
const TrackInfo kD{"Daddy Lessons", "Beyonce"};
const TrackInfo kE{"Freedom", "Beyonce"};
const std::string kApp = tidal::kBundleIdentifier;

// The pixel side of a picture of size class 8.
uint32_t side() {
  // The cast drops any fraction of a pixel.
  return static_cast<uint32_t>(tidal::pointsOfSize(8) * hosts::screenScale());
}

class TidalAdapter : public adapter_test::AdapterTest<"tidal", tidal::TidalHost> {
 protected:
  // Queues the tracks, makes the one at `current` current, and takes what was sent.
  void queueAndPlay(std::initializer_list<TrackInfo> tracks, long current) {
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(current));
    // Drops what the setup itself sent, so the next arrived() holds only the sends of the test's
    // own steps.
    arrived();
  }
};

// Title, artist and the album's own cover at size class 8; nothing else.
void expectTrack(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  EXPECT_FALSE(m.hasSkipable) << "this adapter never sends skipable";
  // Title, subtitle and artwork make three; counting the raw dictionary also catches an extra key
  // that NextTrack has no field for.
  EXPECT_EQ(m.metadata.size(), 3u);
  ASSERT_TRUE(m.artwork.has_value());
  EXPECT_TRUE(
      adapter_test::hasPixels(*m.artwork, hosts::trackArtworkPixels(track, side(), side())));
}

TEST_F(TidalAdapter, EveryManagerThatInitialisesGetsAnImageServiceOfItsOwn) {
  Ref<> launched = msgSend<Ref<>>(app_->manager(), "imageService"_sel);
  ASSERT_NE(launched.get(), nullptr);
  EXPECT_STREQ(class_getName(object_getClass(launched.get())), "WMPImageService");

  // A second manager goes through alloc and init by hand; its service must be another object than
  // the launched manager's, not a shared one.
  Ref<> another = msgSend<Ref<>>(
      msgSend<Ref<>>(objc_getClass("_TtC4WiMP16PlayQueueManager"), "alloc"_sel), "init"_sel);
  Ref<> second = msgSend<Ref<>>(another, "imageService"_sel);
  ASSERT_NE(second.get(), nullptr);
  EXPECT_NE(second.get(), launched.get());
}

TEST_F(TidalAdapter, AManagerMadeWithoutInitSendsWithoutArtwork) {
  // Creates the instance through the runtime without running init, so the image service that init
  // would set up stays nil.
  Ref<> bare = class_createInstance(objc_getClass("_TtC4WiMP16PlayQueueManager"), 0);
  EXPECT_EQ(msgSend<Ref<>>(bare, "imageService"_sel).get(), nullptr);
  msgSend<void>(bare, "addItems:"_sel,
                NSArray::of({tidal::makeItem(kA).get(), tidal::makeItem(kB).get()}));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kA.title) << "before the first play the first item is next";
  EXPECT_FALSE(got[0].artwork.has_value());
  // Title and subtitle only: the artwork key is left out, not sent empty.
  EXPECT_EQ(got[0].metadata.size(), 2u);
}

TEST_F(TidalAdapter, SendsTheNextItemAtOnceWhenItChanges) {
  queueAndPlay({kA, kB, kC}, 0);
  struct Row {
    const char* name;
    std::function<hosts::StepResult(tidal::TidalHost&)> step;
    TrackInfo next;
  };
  // The rows share one queue, so their order matters. From A B C with A current: next makes B
  // current and C next; the insert gives A B D C, so D is next; the move gives A B C D, so C is
  // next; previous makes A current and B next.
  const Row kCases[] = {
      {"next", [](auto& app) { return app.next(); }, kC},
      {"insert after the current item", [](auto& app) { return app.insert(2, kD); }, kD},
      {"move another item next", [](auto& app) { return app.move(3, 2); }, kC},
      {"previous", [](auto& app) { return app.previous(); }, kB},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.step(*app_));
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], row.next);
  }
}

TEST_F(TidalAdapter, AQueueChangeThatKeepsTheNextItemSendsNothingUntilAnUpdate) {
  // A stays current and B stays next throughout: the queue goes from A B C to A B C D, then to A B
  // D C, and play(0) picks the item that is current already.
  queueAndPlay({kA, kB, kC}, 0);
  int changes = app_->queueChanges();
  ASSERT_TRUE(app_->enqueue(kD));
  ASSERT_TRUE(app_->move(2, 3));
  ASSERT_TRUE(app_->play(0));
  EXPECT_EQ(app_->queueChanges(), changes + 3) << "each change ran playQueueDidChange";
  EXPECT_TRUE(arrived().empty());

  control("manualUpdate");
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
}

TEST_F(TidalAdapter, ANextItemThatIsANewEqualObjectEachTimeIsStillTheSameTrack) {
  ASSERT_TRUE(app_->setFreshNextItems(true));
  queueAndPlay({kA, kB, kC}, 0);
  Ref<> once = msgSend<Ref<>>(app_->manager(), "nextItem"_sel);
  Ref<> again = msgSend<Ref<>>(app_->manager(), "nextItem"_sel);
  // Checks the premise: two reads must give different objects that are equal. If they gave the
  // same object, the test would pass even with a comparison by pointer.
  ASSERT_NE(once.get(), again.get());
  ASSERT_TRUE(msgSend<BOOL>(once, "isEqual:"_sel, again.get()));

  ASSERT_TRUE(app_->enqueue(kD));
  ASSERT_TRUE(app_->move(2, 3));
  EXPECT_TRUE(arrived().empty()) << "B stayed next: an equal item is not sent again";
  control("manualUpdate");
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
}

TEST_F(TidalAdapter, WithoutANextItemEachChangeMakesTheEmptySendAndTheLastSentItemStays) {
  // B plays last after play(1), alone after the removal, and last again once A is inserted before
  // it. That is three changes with no next item, hence three empty sends.
  queueAndPlay({kA, kB}, 0);
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(app_->remove(0));  // B alone, current
  ASSERT_TRUE(app_->insert(0, kA));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 3u);
  for (const NextTrack& m : got) {
    EXPECT_EQ(m.app, kApp);
    EXPECT_FALSE(m.hasMetadata) << "the empty send";
  }
  ASSERT_TRUE(app_->play(0));  // B is next again: it was sent last
  // The empty sends did not replace B as the last item sent; had they done so, B would go out
  // again here.
  EXPECT_TRUE(arrived().empty());
  control("manualUpdate");
  got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
}

TEST_F(TidalAdapter, SkipRemovesTheItemAfterTheCurrentPosition) {
  // D at index 3 is current, so the skip must take E at index 4 and leave D playing.
  queueAndPlay({kA, kB, kC, kD, kE}, 3);
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kC, kD}));
  EXPECT_EQ(app_->currentIndex(), 3);
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u) << "the app's queue change sends";
  EXPECT_FALSE(got[0].hasMetadata) << "nothing follows any more";

  ASSERT_TRUE(app_->play(1));
  // Drops the send that play(1) causes by making C next, so the count after the second skip covers
  // that skip alone.
  arrived();
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kD}));
  got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kD);
}

TEST_F(TidalAdapter, SkipWithoutANextItemRemovesNothing) {
  queueAndPlay({kA, kB}, 1);
  // The change count shows that no removal was even tried; an unchanged queue alone would not
  // prove it.
  int changes = app_->queueChanges();
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB}));
  EXPECT_EQ(app_->queueChanges(), changes);
  EXPECT_TRUE(arrived().empty());
}

TEST_F(TidalAdapter, AnItemWithoutAnAlbumImageIsSentWithTheDefaultAlbumImage) {
  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  // A plays alone first, so that B becomes the next item only with the enqueue below and the one
  // send under test is B's.
  queueAndPlay({kA}, 0);
  ASSERT_TRUE(app_->enqueue(kB));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  EXPECT_EQ(got[0].subtitle, kB.artist);
  ASSERT_TRUE(got[0].artwork.has_value());
  EXPECT_TRUE(adapter_test::hasPixels(*got[0].artwork, tidal::defaultAlbumPixels(side(), side())));
}

}  // namespace
