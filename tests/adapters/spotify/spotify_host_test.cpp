// The Spotify stand-in on its own: the player and its observers, the queue
// view model and its data source, the object graph reached from
// UIApplication, the image loaders and the placeholder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Foundation.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/runtime.h"
#include "substrate/substrate.h"
#include "uikit/UIImage.h"

namespace {

using hosts::TrackInfo;
using spotify::SpotifyHost;
using namespace std::chrono_literals;

// Copies the titles out of an Objective-C array of tracks. The cast gives null for nil or for an
// object that is no array, and the answer is then an empty list, so an expected empty list matches
// a missing array as well as an empty one.
std::vector<std::string> titlesOf(id array) {
  std::vector<std::string> out;
  if (NSArray* list = ns_cast<NSArray>(array)) {
    for (id t : *list) out.push_back(spotify::trackInfo(t).title);
  }
  return out;
}

// The titles of the host's queue, which leaves out tracks added with queueNext until they play:
// with A playing and Q queued it still reads A, B, C, and after next() it reads A, Q, B, C.
std::vector<std::string> contextTitles(const SpotifyHost& app) {
  std::vector<std::string> out;
  for (const TrackInfo& t : app.queue()) out.push_back(t.title);
  return out;
}

// The titles the player's present state gives as upcoming: queued tracks first, then what follows
// the current track in the context. It asks for the state anew on each call, so call it after the
// action under test.
std::vector<std::string> futureTitles(const SpotifyHost& app) {
  Ref<> state = msgSend<Ref<>>(app.player(), "state"_sel);
  return titlesOf(msgSend<Ref<>>(state, "future"_sel));
}

// A player observer made by the test: what each state change told it.
struct Seen {
  // A bare pointer that retains nothing; the tests only compare it with the host's player.
  id player = nil;
  std::vector<std::string> future;     // of the new state
  std::vector<std::string> oldFuture;  // of the state before
  bool newIsCurrent = false;           // the new state is the player's state now
};
// The instance layout of the observer class below, so each observer carries its own record and two
// observers of one player can be checked apart.
struct ObserverStorage : objc_object {
  std::vector<Seen> seen;
};
// Runs inside the player's notification. It asks the player for its state at that very moment,
// which shows whether the player had already switched to the new state before telling its
// observers. Titles are copied here, so the record does not depend on the state objects
// afterwards.
void observerStateDidChange(ObserverStorage* self, SEL, id player, id state, id old) {
  Ref<> now = msgSend<Ref<>>(player, "state"_sel);
  self->seen.push_back({player, titlesOf(msgSend<Ref<>>(state, "future"_sel)),
                        titlesOf(msgSend<Ref<>>(old, "future"_sel)), now.get() == state});
}
// The static makes the class once per process, as a class name can be registered only once. In the
// type string, v is the void result, @ and : are self and the selector, and the last three @ are
// the player, the new state and the old state.
Class observerClass() {
  static Class cls =
      ClassBuilder("HostsTestPlayerObserver", "NSObject")
          .storage<ObserverStorage>()
          .method<&observerStateDidChange>("player:stateDidChange:fromState:", "v@:@@@")
          .build();
  return cls;
}
// The returned reference is what keeps the observer alive, since the player holds observers
// weakly. A caller that drops it gets no further records.
Ref<ObserverStorage> makeObserver(const SpotifyHost& app) {
  Ref<ObserverStorage> o = ref_cast<ObserverStorage>(msgSend<Ref<>>(observerClass(), "new"_sel));
  msgSend<void>(app.player(), "addPlayerObserver:"_sel, o);
  return o;
}

// Returns void because ASSERT_TRUE needs that. A failed enqueue leaves this helper only; the
// calling test is marked as failed but goes on.
void fill(SpotifyHost& app, std::initializer_list<const char*> titles) {
  for (const char* t : titles) ASSERT_TRUE(app.enqueue({t, "Artist"}));
}

TEST(SpotifyPlayer, TellsEveryObserverOfEachChangeWithTheNewAndOldState) {
  // One row is one action on a fresh host. What arrange does goes unseen because the observers are
  // added after it, so act must cause exactly one state change for the size check below to hold.
  struct Row {
    const char* name;
    std::function<void(SpotifyHost&)> arrange;  // not observed
    std::function<void(SpotifyHost&)> act;      // observed: exactly one state change
    std::vector<std::string> context;           // afterwards
    long current;
    std::vector<std::string> future;     // the new state's upcoming tracks
    std::vector<std::string> oldFuture;  // the state's before the action
  };
  auto abc = [](SpotifyHost& a) { fill(a, {"A", "B", "C"}); };
  auto abcAt = [&](long i) {
    // Captures by value, because i is a parameter of the outer lambda and is gone by the time the
    // row runs.
    return [=](SpotifyHost& a) {
      abc(a);
      a.play(i);
    };
  };
  // Removing the playing track has two outcomes. With a track behind it, that one takes over the
  // index: A, B, C without A leaves B current at 0. With none behind it, nothing is current:
  // removing C at 2 gives -1, and the whole remaining queue, A and B, counts as upcoming.
  const Row kCases[] = {
      {"a track added to an idle player is next",
       [](SpotifyHost&) {},
       [](SpotifyHost& a) {
         // Adding to an idle player starts nothing: the current index stays -1, and the added
         // track itself is the upcoming one.
         a.enqueue({"A", "Artist"});
       },
       {"A"},
       -1,
       {"A"},
       {}},
      {"play",
       abc,
       [](SpotifyHost& a) { a.play(0); },
       {"A", "B", "C"},
       0,
       {"B", "C"},
       {"A", "B", "C"}},
      {"next", abcAt(0), [](SpotifyHost& a) { a.next(); }, {"A", "B", "C"}, 1, {"C"}, {"B", "C"}},
      {"previous", abcAt(2), [](SpotifyHost& a) { a.previous(); }, {"A", "B", "C"}, 1, {"C"}, {}},
      {"insert after the current track",
       abcAt(0),
       [](SpotifyHost& a) {
         a.insert(1, {"X", "Artist"});
       },
       {"A", "X", "B", "C"},
       0,
       {"X", "B", "C"},
       {"B", "C"}},
      {"insert before the current track",
       abcAt(1),
       [](SpotifyHost& a) {
         // B keeps playing while its index moves from 1 to 2. The upcoming list is C both before
         // and after, yet the observers are still told once: a state change does not require a
         // different future.
         a.insert(0, {"X", "Artist"});
       },
       {"X", "A", "B", "C"},
       2,
       {"C"},
       {"C"}},
      {"move",
       abcAt(0),
       [](SpotifyHost& a) { a.move(2, 1); },
       {"A", "C", "B"},
       0,
       {"C", "B"},
       {"B", "C"}},
      {"remove the next track",
       abcAt(0),
       [](SpotifyHost& a) { a.remove(1); },
       {"A", "C"},
       0,
       {"C"},
       {"B", "C"}},
      {"remove the current track",
       abcAt(0),
       [](SpotifyHost& a) { a.remove(0); },
       {"B", "C"},
       0,
       {"C"},
       {"B", "C"}},
      {"remove the current last track",
       abcAt(2),
       [](SpotifyHost& a) { a.remove(2); },
       {"A", "B"},
       -1,
       {"A", "B"},
       {}},
      {"queued tracks come first",
       abcAt(0),
       [](SpotifyHost& a) {
         a.queueNext({"Q", "Artist"});
       },
       {"A", "B", "C"},
       0,
       {"Q", "B", "C"},
       {"B", "C"}},
      {"next plays the queued track",
       [&](SpotifyHost& a) {
         // Playing A and queueing Q both belong to the arrangement, so only next() is observed. It
         // puts Q into the context right after A, at index 1, and takes it off the front of the
         // upcoming tracks.
         abcAt(0)(a);
         a.queueNext({"Q", "Artist"});
       },
       [](SpotifyHost& a) { a.next(); },
       {"A", "Q", "B", "C"},
       1,
       {"B", "C"},
       {"Q", "B", "C"}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    SpotifyHost app;
    row.arrange(app);
    // Two observers, added only now, show that each of them is told and that neither hears
    // anything of the arrangement.
    Ref<ObserverStorage> first = makeObserver(app);
    Ref<ObserverStorage> second = makeObserver(app);
    row.act(app);
    EXPECT_EQ(contextTitles(app), row.context);
    EXPECT_EQ(app.currentIndex(), row.current);
    EXPECT_EQ(futureTitles(app), row.future);
    for (ObserverStorage* o : {first.get(), second.get()}) {
      ASSERT_EQ(o->seen.size(), 1u);
      EXPECT_EQ(o->seen[0].player, app.player());
      EXPECT_EQ(o->seen[0].future, row.future);
      EXPECT_EQ(o->seen[0].oldFuture, row.oldFuture);
      EXPECT_TRUE(o->seen[0].newIsCurrent);
    }
  }
}

TEST(SpotifyPlayer, RefusesIndexesOutsideTheQueueAndChangesNothing) {
  struct Row {
    const char* name;
    long playing;  // current index before the action
    std::function<hosts::StepResult(SpotifyHost&)> act;
    const char* message;
  };
  // Each row has three tracks, so play, remove and move accept indexes 0 to 2, while insert also
  // accepts 3, the place behind the last track. That is why its message gives a range instead of
  // the track count.
  const Row kCases[] = {
      {"play past the end", 0, [](SpotifyHost& a) { return a.play(3); },
       "play: no track at index 3 (the queue has 3 tracks)"},
      {"remove negative", 0, [](SpotifyHost& a) { return a.remove(-2); },
       "remove: no track at index -2 (the queue has 3 tracks)"},
      {"move to outside", 0, [](SpotifyHost& a) { return a.move(1, 9); },
       "move: no track at index 9 (the queue has 3 tracks)"},
      {"insert outside", 0,
       [](SpotifyHost& a) {
         return a.insert(-1, {"X", "Y"});
       },
       "insert: index -1 is outside the queue (0 to 3)"},
      {"next at the end", 2, [](SpotifyHost& a) { return a.next(); },
       "next: the current track is the last one"},
      {"previous at the start", 0, [](SpotifyHost& a) { return a.previous(); },
       "previous: no track before the current one"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    SpotifyHost app;
    fill(app, {"A", "B", "C"});
    // Playing comes before the observer is added, so its record must stay empty if the refused
    // action truly changes nothing.
    app.play(row.playing);
    Ref<ObserverStorage> o = makeObserver(app);
    hosts::StepResult r = row.act(app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason, row.message);
    EXPECT_EQ(contextTitles(app), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(app.currentIndex(), row.playing);
    EXPECT_TRUE(o->seen.empty()) << "no state change";
  }
}

TEST(SpotifyPlayer, HoldsObserversWeaklyAndOnce) {
  SpotifyHost app;
  Ref<ObserverStorage> kept = makeObserver(app);
  msgSend<void>(app.player(), "addPlayerObserver:"_sel, kept);  // a second time
  { Ref<ObserverStorage> gone = makeObserver(app); }
  // One of the two observers has been destroyed by now without being removed, so this change also
  // makes the player pass over an entry whose object is gone.
  fill(app, {"A"});
  EXPECT_EQ(kept->seen.size(), 1u) << "added twice, told once";
  msgSend<void>(app.player(), "removePlayerObserver:"_sel, kept);
  fill(app, {"B"});
  EXPECT_EQ(kept->seen.size(), 1u) << "not told after removal";
}

TEST(SpotifyPlayer, RemovesTheFirstUpcomingCopyOfEachTrack) {
  struct Row {
    const char* name;
    std::vector<const char*> context;
    long playing;
    std::vector<const char*> queued;
    std::vector<const char*> remove;  // the set given to removeTracks:
    BOOL answer;
    std::vector<std::string> future;  // afterwards
  };
  // Only upcoming tracks can go, and just the first copy of each. With B, A, B and A playing, the
  // B at index 0 has been played and stays, the one at index 2 goes, and nothing is upcoming. The
  // answer is NO when the set matches no upcoming track.
  const Row kCases[] = {
      {"the next track", {"A", "B", "C"}, 0, {}, {"B"}, YES, {"C"}},
      {"a queued track before the context's copy", {"A", "B"}, 0, {"B"}, {"B"}, YES, {"B"}},
      {"the copy after the current one", {"B", "A", "B"}, 1, {}, {"B"}, YES, {}},
      {"several", {"A", "B", "C", "D"}, 0, {}, {"B", "D"}, YES, {"C"}},
      {"never the current track", {"A", "B"}, 0, {}, {"A"}, NO, {"B"}},
      {"a track not in the queue", {"A", "B"}, 0, {}, {"Z"}, NO, {"B"}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    SpotifyHost app;
    for (const char* t : row.context) app.enqueue({t, "Artist"});
    app.play(row.playing);
    for (const char* t : row.queued) app.queueNext({t, "Artist"});
    std::vector<Ref<>> tracks;
    // These are new objects, not the ones in the queue, so a match has to come from track
    // equality, which goes by URI, and not from the pointer.
    for (const char* t : row.remove) tracks.push_back(spotify::makeTrack({t, "Artist"}));
    Ref<> set = msgSend<Ref<>>(objc_getClass("NSSet"), "setWithArray:"_sel, NSArray::make(tracks));
    EXPECT_EQ(msgSend<BOOL>(app.viewModel(), "removeTracks:"_sel, set), row.answer);
    EXPECT_EQ(futureTitles(app), row.future);
  }
}

TEST(SpotifyQueueViewModel, RefreshesItsListsOnlyWhileUpdatesAreOn) {
  SpotifyHost app;
  EXPECT_FALSE(app.viewModelUpdatesEnabled()) << "the queue screen is not showing at start";
  // Registered by hand, as this host is never launched. The view model hears each change from here
  // on, so lists that stay empty below are due to its updates being off, not to a missing
  // notification.
  msgSend<void>(app.player(), "addPlayerObserver:"_sel, app.viewModel());
  auto lists = [&] {
    Ref<> source = msgSend<Ref<>>(app.viewModel(), "dataSource"_sel);
    return std::pair(titlesOf(msgSend<Ref<>>(source, "futureTracks"_sel)),
                     titlesOf(msgSend<Ref<>>(source, "upNextTracks"_sel)));
  };
  using Lists = std::pair<std::vector<std::string>, std::vector<std::string>>;
  fill(app, {"A", "B", "C"});
  app.play(0);
  EXPECT_EQ(lists(), Lists({}, {})) << "updates off: nothing refreshed";

  // No player change follows this call, so the lists can only come from the state the player
  // already had.
  msgSend<void>(app.viewModel(), "enableUpdates"_sel);
  EXPECT_EQ(lists(), Lists({}, {"B", "C"})) << "switching updates on refreshes at once";
  app.queueNext({"Q", "Artist"});
  EXPECT_EQ(lists(), Lists({"Q"}, {"B", "C"})) << "queued tracks are listed first, apart";

  msgSend<void>(app.viewModel(), "disableUpdates"_sel);
  // Q starts playing and leaves the player's upcoming tracks, but the lists still show it: they
  // are a copy from the last refresh, not a live view.
  app.next();
  EXPECT_EQ(lists(), Lists({"Q"}, {"B", "C"})) << "updates off again: the lists stay as they were";
}

TEST(SpotifyQueueViewModel, ListsTheQueuedTracksThenTheContextsInPlayOrder) {
  struct Row {
    const char* name;
    std::vector<const char*> context;  // enqueued, then the first one plays
    std::vector<const char*> queued;   // added with "add to queue" afterwards
    // Null in most rows, which leaves the function empty; the loop tests it before calling.
    std::function<void(SpotifyHost&)> then;
    std::vector<std::string> futureTracks;
    std::vector<std::string> upNextTracks;
  };
  const Row kCases[] = {
      {"nothing queued", {"A", "B", "C"}, {}, nullptr, {}, {"B", "C"}},
      {"one queued", {"A", "B", "C"}, {"Q"}, nullptr, {"Q"}, {"B", "C"}},
      {"two queued, in the order added", {"A", "B"}, {"Q", "R"}, nullptr, {"Q", "R"}, {"B"}},
      {"queued on the last track", {"A"}, {"Q"}, nullptr, {"Q"}, {}},
      {"a queued track that has started playing",
       {"A", "B"},
       {"Q", "R"},
       [](SpotifyHost& app) { ASSERT_TRUE(app.next()); },
       {"R"},
       {"B"}},
      {"nothing upcoming", {"A"}, {}, nullptr, {}, {}},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    SpotifyHost app;
    msgSend<void>(app.player(), "addPlayerObserver:"_sel, app.viewModel());
    msgSend<void>(app.viewModel(), "enableUpdates"_sel);
    for (const char* t : row.context) ASSERT_TRUE(app.enqueue({t, "Artist"}));
    ASSERT_TRUE(app.play(0));
    for (const char* t : row.queued) ASSERT_TRUE(app.queueNext({t, "Artist"}));
    if (row.then) row.then(app);
    Ref<> source = msgSend<Ref<>>(app.viewModel(), "dataSource"_sel);
    std::vector<std::string> future = titlesOf(msgSend<Ref<>>(source, "futureTracks"_sel));
    std::vector<std::string> upNext = titlesOf(msgSend<Ref<>>(source, "upNextTracks"_sel));
    EXPECT_EQ(future, row.futureTracks);
    EXPECT_EQ(upNext, row.upNextTracks);
    // Joined in this order the two lists must equal the player's own: Q, R and then B give Q, R,
    // B. This catches a track that is missing, listed twice or put in the wrong list.
    future.insert(future.end(), upNext.begin(), upNext.end());
    EXPECT_EQ(future, futureTitles(app)) << "together they are the player's upcoming tracks";
  }
}

TEST(SpotifyApp, ReachesItsObjectsFromUIApplication) {
  SpotifyHost app;
  Ref<> application = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
  EXPECT_EQ(msgSend<Ref<>>(application, "delegate"_sel).get(), app.appDelegate());
  Ref<> remote = msgSend<Ref<>>(application, "remoteControlDelegate"_sel);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote.get(), msgSend<Ref<>>(app.appDelegate(), "remoteControlDelegate"_sel).get());
  Ref<> interactor = msgSend<Ref<>>(remote, "queueInteractor"_sel);
  EXPECT_EQ(msgSend<Ref<>>(interactor, "target"_sel).get(), app.viewModel());

  // Looks the field up by name and reads it at the offset the runtime reports, the way code
  // without the class's header has to. It needs the name _player and an object pointer stored
  // there.
  Ivar player = class_getInstanceVariable(object_getClass(app.viewModel()), "_player");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(
      *reinterpret_cast<id*>(reinterpret_cast<char*>(app.viewModel()) + ivar_getOffset(player)),
      app.player());

  Ref<> service = msgSend<Ref<>>(remote, "queueService"_sel);
  Ref<> factory = msgSend<Ref<>>(service, "glueImageLoaderFactory"_sel);
  Ref<> source = NSString::make("se.quillstone.ondeck");
  Ref<> loader = msgSend<Ref<>>(factory, "createImageLoaderForSourceIdentifier:"_sel, source);
  EXPECT_TRUE(msgSend<BOOL>(loader, "respondsToSelector:"_sel,
                            "loadImageForURL:imageSize:completion:"_sel));
  // Compares pointers, so the loader must hand back the very string it was made with, not an equal
  // one.
  EXPECT_EQ(msgSend<Ref<>>(loader, "sourceIdentifier"_sel).get(), source.get());
  Ref<> another = msgSend<Ref<>>(factory, "createImageLoaderForSourceIdentifier:"_sel, source);
  EXPECT_NE(another.get(), loader.get()) << "each call makes a new loader";
}

TEST(SpotifyApp, NoRemoteControlDelegateWithoutTheApp) {
  { SpotifyHost app; }
  // The shared application object outlives the host. Having made and destroyed one first, the test
  // shows that both delegates are cleared on the way out.
  Ref<> application = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
  EXPECT_EQ(msgSend<Ref<>>(application, "delegate"_sel), nullptr);
  EXPECT_EQ(msgSend<Ref<>>(application, "remoteControlDelegate"_sel), nullptr);
}

int gViewDidLoad = 0;
// The replacement is a plain function with no place for captured data, so the counter and the
// original method live in globals.
IMP gOriginalViewDidLoad = nullptr;
void countViewDidLoad(id self, SEL cmd) {
  ++gViewDidLoad;
  // Passes the call on, so the bar view still loads as it does without the hook.
  objc::callImp<void>(gOriginalViewDidLoad, self, cmd);
}

TEST(SpotifyApp, LoadsItsBarViewAtLaunchAndObservesThePlayerWithItsAudioSession) {
  spotify::registerClasses();
  // Hooks once per process. Hooking again, as when the test is repeated, would store the
  // replacement itself as the original, and it would then call itself without end.
  if (!gOriginalViewDidLoad) {
    MSHookMessageEx(objc_getClass("SPBarViewController"), "viewDidLoad"_sel,
                    imp<&countViewDidLoad>(), &gOriginalViewDidLoad);
  }
  gViewDidLoad = 0;
  SpotifyHost app;
  EXPECT_EQ(gViewDidLoad, 0);
  app.launch();
  EXPECT_EQ(gViewDidLoad, 1);
  app.loadBarView();
  EXPECT_EQ(gViewDidLoad, 2) << "each bar view controller loads its view once";

  EXPECT_EQ(app.audioSessionStateChanges(), 0);
  fill(app, {"A", "B"});
  app.play(0);
  // Two enqueues and one play make three state changes. The zero before them shows that neither
  // the launch nor the second bar view load counts as one.
  EXPECT_EQ(app.audioSessionStateChanges(), 3);
}

TEST(SpotifyImageLoader, CallsBackLaterOnItsOwnThreadWithTheTracksPicture) {
  struct Row {
    const char* name;
    hosts::ArtworkMode mode;
    bool knownURL;    // a cover URL of a track the app made
    bool callsBack;   // the completion runs
    bool hasPicture;  // with the track's picture
  };
  // A failed load and an unknown cover still call back, with no image; only the never mode leaves
  // the completion uncalled.
  const Row kCases[] = {
      {"ok", hosts::ArtworkMode::kOk, true, true, true},
      {"fail", hosts::ArtworkMode::kFail, true, true, false},
      {"never", hosts::ArtworkMode::kNever, true, false, false},
      {"unknown cover", hosts::ArtworkMode::kOk, false, true, false},
  };
  SpotifyHost app;
  Ref<> remote = msgSend<Ref<>>(app.appDelegate(), "remoteControlDelegate"_sel);
  Ref<> factory =
      msgSend<Ref<>>(msgSend<Ref<>>(remote, "queueService"_sel), "glueImageLoaderFactory"_sel);
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    app.setArtworkMode(row.mode);
    Ref<> loader = msgSend<Ref<>>(factory, "createImageLoaderForSourceIdentifier:"_sel,
                                  NSString::make("test"));
    // The row's name goes into the title, so no two rows ask for the same track's picture.
    TrackInfo track{std::string("Blue in Green ") + row.name, "Miles Davis"};
    Ref<> url = row.knownURL ? msgSend<Ref<>>(spotify::makeTrack(track), "coverArtURL"_sel)
                             : msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel,
                                              NSString::make("https://i.scdn.co/image/unknown"));
    ASSERT_NE(url, nullptr);
    // Atomic because the completion runs on the download thread while the test waits on its own.
    std::atomic<int> calls{0};
    std::atomic<bool> onDownloadThread{false};
    Ref<> received;
    // The block refers to locals of this loop pass, so it must have run before the pass ends;
    // waitIdle below sees to that. The received image is a plain reference and may be read only
    // after that wait.
    Ref<Block> done = makeBlock<void(id)>([&](id image) {
      onDownloadThread = hosts::ImageService::shared().onDownloadThread();
      received = image;
      calls.fetch_add(1);
    });
    Ref<> token = msgSend<Ref<>>(loader, "loadImageForURL:imageSize:completion:"_sel, url,
                                 CGSizeMake(60, 60), done);
    EXPECT_NE(token, nullptr);
    // Drops the test's only reference while the load may still be under way; the callback expected
    // below must come all the same.
    loader = nil;  // a request keeps its loader
    ASSERT_TRUE(hosts::ImageService::shared().waitIdle(5s));
    EXPECT_EQ(calls.load(), row.callsBack ? 1 : 0);
    if (row.callsBack) {
      EXPECT_TRUE(onDownloadThread.load());
    }
    UIImage* picture = ns_cast<UIImage>(received);
    ASSERT_EQ(picture != nullptr, row.hasPicture);
    if (picture) {
      EXPECT_EQ(picture->size(), CGSizeMake(60, 60));
      // Draws the expected picture at the image's own pixel size, since the 60 by 60 asked for is
      // in points and the pixel count can differ.
      EXPECT_EQ(picture->pixels(),
                hosts::trackArtworkPixels(track, picture->pixelWidth(), picture->pixelHeight()));
    }
  }
  // The image service is shared by the whole process, so the mode is put back and the request left
  // over from the never row is dropped before other tests use it.
  app.setArtworkMode(hosts::ArtworkMode::kOk);
  hosts::ImageService::shared().forgetPending();
}

TEST(SpotifyImageLoader, ThePlaceholderIsNoTracksPicture) {
  spotify::registerClasses();
  Ref<> image = msgSend<Ref<>>(objc_getClass("UIImage"), "trackSPTPlaceholderWithSize:"_sel, 0L);
  UIImage* placeholder = ns_cast<UIImage>(image);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->size(), CGSizeMake(60, 60));
  EXPECT_EQ(placeholder->pixels(), spotify::placeholderPixels());
  // The track's picture is drawn at the placeholder's pixel size, so the two differ in content and
  // not merely in their dimensions.
  EXPECT_NE(placeholder->pixels(),
            hosts::trackArtworkPixels({"Blue in Green", "Miles Davis"}, placeholder->pixelWidth(),
                                      placeholder->pixelHeight()));
}

TEST(SpotifyTracks, AreEqualByTheirURI) {
  Ref<> a = spotify::makeTrack({"So What", "Miles Davis"});
  struct Row {
    const char* name;
    Ref<> other;
    BOOL equal;
  };
  // Title and artist both count, and case matters: So what is another track than So What. Objects
  // of another class and nil must answer NO.
  const Row kCases[] = {
      {"itself", a, YES},
      {"another object for the same track", spotify::makeTrack({"So What", "Miles Davis"}), YES},
      {"another title", spotify::makeTrack({"So what", "Miles Davis"}), NO},
      {"another artist", spotify::makeTrack({"So What", "Bill Evans"}), NO},
      {"not a track", NSString::make("So What"), NO},
      {"nil", nil, NO},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(a, "isEqual:"_sel, row.other), row.equal);
  }
  EXPECT_EQ(ns_cast<NSString>(msgSend<Ref<>>(a, "trackTitle"_sel))->str(), "So What");
  EXPECT_EQ(ns_cast<NSString>(msgSend<Ref<>>(a, "artistTitle"_sel))->str(), "Miles Davis");
}

}  // namespace
