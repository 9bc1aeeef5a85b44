// What a hook costs on the app's own thread when nothing needs sending: the
// Spotify view model's player:stateDidChange:fromState:, hooked, with a next
// track equal to the one last sent, against the same host method unhooked.
// The app's own work is stubbed to nothing in both, so the difference is the
// hook.
#include <benchmark/benchmark.h>

#include <memory>

#include "adapters/table.h"
#include "foundation/Foundation.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/runtime.h"

namespace {

constexpr const char* kStateChange = "player:stateDidChange:fromState:";
constexpr const char* kPlainStateChange = "benchUnhooked_player:stateDidChange:fromState:";

struct SpotifyBench {
  std::unique_ptr<spotify::SpotifyHost> app;
  Ref<> state;     // a player state whose first upcoming track was the last sent
  Ref<> lastSent;  // that track
};

// The Spotify app with its adapter, a playing queue, and the next track
// already sent. Made once per process.
SpotifyBench& spotifyBench() {
  static SpotifyBench* bench = [] {
    auto* b = new SpotifyBench;
    NSBundleSetMainBundleIdentifier(spotify::kBundleIdentifier);
    spotify::registerClasses();
    b->app = std::make_unique<spotify::SpotifyHost>();
    for (const char* title : {"Blue in Green", "So What", "Naima"}) {
      (void)b->app->enqueue({title, "Miles Davis"});
    }
    (void)b->app->play(0);  // before the adapter: nothing is sent
    b->app->stubViewModelWork(true);

    // The app's own method under a second name, so it can be called unhooked.
    Class cls = objc_getClass("SPTQueueViewModelImplementation");
    Method own = class_getInstanceMethod(cls, sel_registerName(kStateChange));
    class_addMethod(cls, sel_registerName(kPlainStateChange), method_getImplementation(own),
                    method_getTypeEncoding(own));

    adapters::runAdapterInitialisers();
    b->app->launch();  // the view model gets its image loader and observes the player
    b->state = msgSend<Ref<>>(b->app->player(), "state"_sel);
    Ref<> future = msgSend<Ref<>>(b->state, "future"_sel);
    b->lastSent = msgSend<Ref<>>(future, "objectAtIndex:"_sel, NSUInteger{0});
    msgSend<void>(b->app->viewModel(), "setLastSentTrack:"_sel, b->lastSent);
    return b;
  }();
  return *bench;
}

void BM_HookUnchangedNextTrack(benchmark::State& s) {
  SpotifyBench& b = spotifyBench();
  id model = b.app->viewModel();
  id player = b.app->player();
  SEL sel = sel_registerName(kStateChange);
  for (auto _ : s) {
    msgSend<void>(model, sel, player, b.state.get(), b.state.get());
  }
  // The hook must have taken the unchanged path: the last-sent track is the same.
  if (msgSend<Ref<>>(model, "lastSentTrack"_sel).get() != b.lastSent.get()) {
    s.SkipWithError("the hook did not find the next track unchanged");
  }
}
BENCHMARK(BM_HookUnchangedNextTrack);

void BM_PlainMethodCall(benchmark::State& s) {
  SpotifyBench& b = spotifyBench();
  id model = b.app->viewModel();
  id player = b.app->player();
  SEL sel = sel_registerName(kPlainStateChange);
  for (auto _ : s) {
    msgSend<void>(model, sel, player, b.state.get(), b.state.get());
  }
}
BENCHMARK(BM_PlainMethodCall);

}  // namespace
