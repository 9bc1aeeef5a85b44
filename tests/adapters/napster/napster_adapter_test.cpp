// The Napster adapter in the simulated Napster app: what the receiver gets
// on every now-playing update and shuffle toggle, and what the update and
// skip notifications do.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hosts/kit/artwork.h"
#include "hosts/napster/napster_host.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/receiver.h"

using adapter_test::NextTrack;
using hosts::TrackInfo;

namespace {

// One artist for all four, so the subtitle cannot tell a wrong track from the right one; the title
// and the artwork have to.
const TrackInfo kA{"Smooth", "Santana"};
const TrackInfo kB{"Black Magic Woman", "Santana"};
const TrackInfo kC{"Oye Como Va", "Santana"};
const TrackInfo kD{"Maria Maria", "Santana"};
const std::string kApp = napster::kBundleIdentifier;

class NapsterAdapter : public adapter_test::AdapterTest<"napster", napster::NapsterHost> {
 protected:
  void queue(std::initializer_list<TrackInfo> tracks) {
    // A failed assert returns from this helper alone: the calling test goes on with the tracks
    // queued so far.
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
  }
};

// "skipable" is there, and false.
void expectNotSkipable(const NextTrack& m) {
  auto it = m.metadata.find("skipable");
  // find gives end() for a missing key, so this assert has to come before it->second is read.
  ASSERT_NE(it, m.metadata.end()) << "every dictionary says skipable";
  // get<bool> gives a null pointer when the value is of another type, so a number in place of the
  // boolean stops here and is not dereferenced below.
  ASSERT_NE(it->second.get<bool>(), nullptr) << "a boolean";
  EXPECT_FALSE(*it->second.get<bool>());
}

// Title, artist, skipable false and the album's own cover at 60 points.
void expectTrack(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  expectNotSkipable(m);
  // Title, subtitle, skipable and artwork make four; one more key in the dictionary fails here
  // even if the rest is right.
  EXPECT_EQ(m.metadata.size(), 4u);
  ASSERT_TRUE(m.artwork.has_value());
  // Points times the screen's scale gives pixels: at a scale of 2 the cover is 120 by 120. The
  // expected pixels are drawn at that size, so a cover of another size does not match.
  auto side = static_cast<uint32_t>(60 * hosts::screenScale());
  EXPECT_TRUE(adapter_test::hasPixels(*m.artwork, hosts::trackArtworkPixels(track, side, side)));
}

TEST_F(NapsterAdapter, EveryNowPlayingUpdateAndShuffleToggleSendsTheNextTrack) {
  queue({kA, kB, kC});
  struct Row {
    const char* name;
    std::function<hosts::StepResult(napster::NapsterHost&)> step;
    TrackInfo next;
  };
  // The rows run in order on one app, each from where the last one stopped: play(0) makes A
  // current and B next, next() makes B current and C next, previous() goes back to A and B. Moving
  // a row changes what the later ones must expect.
  const Row kCases[] = {
      {"play", [](auto& app) { return app.play(0); }, kB},
      {"play the same track again", [](auto& app) { return app.play(0); }, kB},
      {"next", [](auto& app) { return app.next(); }, kC},
      {"previous", [](auto& app) { return app.previous(); }, kB},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.step(*app_));
    // Takes the messages of this step alone, so the count of 1 below also rules out a second send
    // for the same update.
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], row.next);
  }
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "shuffle on" : "shuffle off");
    ASSERT_TRUE(app_->shuffle(on));
    // A shuffled order is not known beforehand, so the expected track is read from the app after
    // the toggle: the one behind the current index. This needs the current track not to be the
    // last of the new order, or the index below runs past the end.
    std::vector<TrackInfo> order = app_->queue();
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], order[static_cast<size_t>(app_->currentIndex()) + 1]);
  }
}

TEST_F(NapsterAdapter, QueueEditsAloneSendNothing) {
  // The app does not update its now-playing state for them.
  queue({kA, kB});
  ASSERT_TRUE(app_->play(0));
  // Drops the send that play(0) caused, so that what is counted below comes from the edits alone.
  arrived();
  // The queue goes from A B to A C B to A C. The next track really changes from B to C, so the
  // silence is not due to an unchanged next track.
  ASSERT_TRUE(app_->insert(1, kC));
  ASSERT_TRUE(app_->remove(2));
  EXPECT_TRUE(arrived().empty());
}

TEST_F(NapsterAdapter, WithoutANextTrackTheDictionaryHoldsSkipableFalseAlone) {
  struct Row {
    const char* name;
    // Returns void because the rows use ASSERT_TRUE, which gtest allows only in functions that
    // return void.
    std::function<void(napster::NapsterHost&)> after;  // what follows the playing track
  };
  const Row kCases[] = {
      {"no next item", [](napster::NapsterHost&) {}},
      {"a next item without an entity",
       [](napster::NapsterHost& app) {
         ASSERT_TRUE(app.enqueueItem(kB, napster::ItemKind::kNoEntity));
       }},
      {"a next item whose entity is no track",
       [](napster::NapsterHost& app) {
         ASSERT_TRUE(app.enqueueItem(kB, napster::ItemKind::kNoTrack));
       }},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A new app for each row, so that the queue starts empty and an item added by one row cannot
    // follow the playing track in the next.
    makeApp();
    app_->launch();
    arrived();
    queue({kA});
    // Runs before play(0), since the adapter looks at the next item when the now-playing state is
    // updated.
    row.after(*app_);
    ASSERT_TRUE(app_->play(0));
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].app, kApp);
    ASSERT_TRUE(got[0].hasMetadata) << "never the empty send";
    // One entry, and expectNotSkipable finds skipable there, so there can be no title, subtitle or
    // artwork.
    EXPECT_EQ(got[0].metadata.size(), 1u) << adapter_test::describe(got[0]);
    expectNotSkipable(got[0]);
  }
}

TEST_F(NapsterAdapter, AnAlbumWithoutAnImageIsSentWithoutArtwork) {
  // Set before anything is queued or played, so no request can bring an image first.
  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  queue({kA, kB});
  ASSERT_TRUE(app_->play(0));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  EXPECT_EQ(got[0].subtitle, kB.artist);
  expectNotSkipable(got[0]);
  EXPECT_FALSE(got[0].artwork.has_value()) << "no placeholder is asked for";
  // Title, subtitle and skipable: one fewer than the four that expectTrack wants with artwork.
  EXPECT_EQ(got[0].metadata.size(), 3u);
}

TEST_F(NapsterAdapter, UpdateSendsTheUnchangedNextTrackAndSkipDoesNothing) {
  queue({kA, kB, kC});
  ASSERT_TRUE(app_->play(0));
  // The send for play(0) is dropped here, so the next message can only be the answer to
  // manualUpdate.
  arrived();
  control("manualUpdate");
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  // B was sent a moment ago and is sent again: an update is not held back because the next track
  // is unchanged.
  expectTrack(got[0], kB);

  control("skipNext");
  EXPECT_TRUE(arrived().empty());
  // No message alone would not prove that the skip did nothing, so the queue and the current index
  // are checked too.
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kC}));
  EXPECT_EQ(app_->currentIndex(), 0);

  // An item inserted without a now-playing update reaches the receiver on the update.
  ASSERT_TRUE(app_->insert(1, kD));
  // The queue is now A D B C with A current, so D is next although no now-playing update has told
  // the adapter so.
  control("manualUpdate");
  got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kD);
}

}  // namespace
