// The VOX adapter in the simulated VOX app: what the receiver gets as the
// user plays and edits the queue, with the cache's artwork or without it,
// and what the skip and update notifications do to every player queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "foundation/NSArray.h"
#include "hosts/kit/image_service.h"
#include "hosts/vox/vox_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/receiver.h"
#include "uikit/png_codec.h"

using adapter_test::NextTrack;
using adapter_test::Receiver;
using adapter_test::settle;
using hosts::TrackInfo;
using vox::VoxHost;

namespace {

const TrackInfo kA{"Teardrop", "Massive Attack"};
const TrackInfo kB{"Glory Box", "Portishead"};
const TrackInfo kC{"Hyperballad", "Björk"};
const TrackInfo kD{"Unfinished Sympathy", "Massive Attack"};
const std::string kApp = vox::kBundleIdentifier;

// The queues' handlers hold them for good: one app for the whole program,
// and the test that makes more of them comes last.
class VoxAdapter : public adapter_test::LastingAppTest<"vox", VoxHost> {
 protected:
  // Leaves the app playing index 0 with an empty receiver. The settle has to come before the
  // clear, because sends caused by the enqueues and the play may still be on their way and would
  // otherwise count as the test's own messages.
  void playFirstOf(std::initializer_list<TrackInfo> tracks) {
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(0));
    ASSERT_TRUE(settle());
    receiver_.clear();
  }
};

// The ASSERT lines are guards for what follows them: without hasSkipable the lookup with at()
// would throw, and without artwork the dereference below would be undefined.
void expectTrack(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  ASSERT_TRUE(m.hasSkipable);
  EXPECT_EQ(m.metadata.at("skipable").v, plist::Value(true).v) << "every track is skipable";
  ASSERT_TRUE(m.artwork.has_value());
  EXPECT_TRUE(adapter_test::isArtworkOf(*m.artwork, track));
}

TEST_F(VoxAdapter, EveryQueueChangeSendsTheNextItemSkipableWithItsSmallArtwork) {
  ASSERT_TRUE(app_->enqueue(kA));  // nothing current: the first item is next
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kA);
  std::optional<uikit::Pixels> pixels = uikit::decodePNG(*got[0].artwork);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 128u) << "the app's small artwork, 64 points on a 2x screen";

  // Each change's artwork comes before the next change (a later answer for
  // an item no longer next is not sent).
  for (const TrackInfo& t : {kB, kC}) {
    ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(settle());
  }
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  ASSERT_TRUE(app_->next());
  ASSERT_TRUE(settle());
  got = receiver_.messages();
  ASSERT_EQ(got.size(), 5u) << "three more queue changes, and each sends";
  expectTrack(got[3], kB);
  expectTrack(got[4], kC);
  ASSERT_TRUE(app_->next());
  ASSERT_TRUE(settle());
  ASSERT_EQ(receiver_.count(), 6u);
  EXPECT_FALSE(receiver_.messages()[5].hasMetadata) << "the last item plays: the empty send";
}

TEST_F(VoxAdapter, TheSameNextItemIsSentOnEveryChange) {
  playFirstOf({kA, kB, kC});
  // Index 2 is C, so the queue becomes A, B and B is still next. The three expected messages are
  // one for this removal, one for playing index 0 again and one for manualUpdate.
  ASSERT_TRUE(app_->remove(2));  // the next item stays B
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  control("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 3u);
  for (const NextTrack& m : got) expectTrack(m, kB);
}

TEST_F(VoxAdapter, AFailedFetchStillSendsTheTrackWithoutArtwork) {
  struct Row {
    const char* name;
    hosts::ArtworkMode mode;
  };
  const Row kCases[] = {
      {"the fetch fails", hosts::ArtworkMode::kFail},
      {"the cache finds no picture", hosts::ArtworkMode::kNil},
  };
  // One queue serves both rows. manualUpdate changes nothing in it, so B stays the next item and
  // only the artwork mode differs between rows.
  playFirstOf({kA, kB});
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    receiver_.clear();
    app_->setArtworkMode(row.mode);
    control("manualUpdate");
    std::vector<NextTrack> got = receiver_.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, kB.title);
    EXPECT_EQ(got[0].subtitle, kB.artist);
    EXPECT_FALSE(got[0].artwork.has_value());
    EXPECT_TRUE(got[0].hasSkipable);
    // The count proves that the artwork entry is missing altogether, not present with an empty
    // value.
    EXPECT_EQ(got[0].metadata.size(), 3u) << "title, subtitle and skipable";
  }
}

TEST_F(VoxAdapter, SkipRemovesTheNextItemAndTheQueueChangeSendsTheNewOne) {
  playFirstOf({kA, kB, kC, kB});
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC, kB}))
      << "that very item went, the later B stayed";
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u) << "the queue's change; the skip sent nothing more";
  expectTrack(got[0], kC);

  ASSERT_TRUE(app_->play(2));
  ASSERT_TRUE(settle());
  receiver_.clear();
  control("skipNext");
  EXPECT_EQ(app_->queue().size(), 3u) << "no next item: nothing removed";
  EXPECT_EQ(app_->nilRemovals(), 0) << "no next item: removeItem: is not sent";
  EXPECT_EQ(receiver_.count(), 0u);
}

// The cache answers after its queue is gone: nothing is sent. Only a queue
// that never ran init can go (the handlers hold every other one).
TEST_F(VoxAdapter, AnAnswerAfterItsQueueIsGoneDoesNothing) {
  Ref<> loose = msgSend<Ref<>>(objc_getClass("VOXPlayerQueue"), "alloc"_sel);  // never inited
  msgSend<void>(loose, "addItems:"_sel, NSArray::of({vox::makeItem(kA), vox::makeItem(kB)}));
  // Adding the items may itself cause sends. They are waited for and dropped here, so that the
  // final count covers only the held fetch.
  ASSERT_TRUE(settle());
  receiver_.clear();
  {
    // Holds the picture back while the queue goes away. It leaves scope with this block, before
    // the settle below, so the late answer has its chance to arrive before the count is read.
    adapter_test::HeldDownloads held;
    msgSend<void>(loose, "queueDidChange"_sel);
    // A weak reference does not prolong the queue's life. Once loose is set to nil, a lock that
    // still gave an object would mean that the pending fetch holds a strong reference.
    Weak<> gone(loose);
    loose = nil;
    ASSERT_EQ(gone.lock().get(), nullptr) << "the fetch must not keep the queue alive";
  }
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);
}

// Last: the queues it makes answer every notification from here on.
TEST_F(VoxAdapter, OneSkipNotificationReachesEveryQueue) {
  playFirstOf({kA, kB, kC});
  app_->addQueues(1);
  id second = app_->queues()[1].get();
  msgSend<void>(second, "addItems:"_sel,
                NSArray::of({vox::makeItem(kD), vox::makeItem(kA), vox::makeItem(kC)}));
  // The second queue is D, A, C with D playing, so its next item is A, while the first queue's
  // next item is B.
  msgSend<void>(second, "playItemAtIndex:"_sel, 0LL);
  ASSERT_TRUE(settle());
  receiver_.clear();

  // One notification, two removals: A, B, C becomes A, C and D, A, C becomes D, C. Both queues now
  // have C next, which is why the same title is expected twice.
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC}));
  EXPECT_EQ(msgSend<NSUInteger>(msgSend<Ref<>>(second, "items"_sel), "count"_sel), 2u);
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u) << "each queue's change sends its own new next item";
  std::vector<std::string> titles;
  // A send without a title becomes an empty string, so it shows up as a mismatch in the comparison
  // and does not throw here.
  for (const NextTrack& m : got) titles.push_back(m.title.value_or(""));
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{kC.title, kC.title}));
}

// After the one above: a queue the app lets go of stays alive in its
// handlers, and the skip still reaches it.
TEST_F(VoxAdapter, AQueueTheAppLetsGoOfStillAnswersTheSkip) {
  app_->addQueues(1);
  Weak<> watch(app_->queues().back());
  {
    Ref<> let = watch.lock();
    msgSend<void>(let, "addItems:"_sel,
                  NSArray::of({vox::makeItem(kD), vox::makeItem(kA), vox::makeItem(kC)}));
    msgSend<void>(let, "playItemAtIndex:"_sel, 0LL);
    app_->letGoOfQueue(let.get());
  }
  ASSERT_TRUE(settle());
  ASSERT_NE(watch.lock().get(), nullptr) << "its handlers hold the queue";
  receiver_.clear();

  adapter_test::postControl("skipNext", kApp);
  ASSERT_TRUE(adapter_test::runMainUntil([&] {
    Ref<> queue = watch.lock();
    return queue && msgSend<NSUInteger>(msgSend<Ref<>>(queue, "items"_sel), "count"_sel) == 2u;
  })) << "the skip removed the next item of the queue the app let go of";
  ASSERT_TRUE(settle());
}

}  // namespace
