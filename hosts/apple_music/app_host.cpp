// The Music stand-in as the tools see it: its two variants, its own steps,
// and the demo's listening sessions on it.
#include "hosts/kit/app_host.h"
#include "hosts/apple_music/apple_music_host.h"
#include "hosts/kit/script.h"

namespace apple_music {
namespace {

// The cast is unchecked: it holds because these steps belong to the AppHost below, whose make
// creates only AppleMusicHost.
AppleMusicHost& music(hosts::HostApp& app) {
  return static_cast<AppleMusicHost&>(app);
}

// TITLE ARTIST, or a failure that names the step's usage.
bool trackOf(const std::vector<std::string>& args, hosts::TrackInfo* track) {
  // Exactly two arguments are needed; otherwise `track` stays untouched and the caller turns the
  // false into its own usage message.
  if (args.size() != 2) return false;
  *track = {args[0], args[1]};
  return true;
}

hosts::StepResult runEnqueueMedia(hosts::HostApp& app, const std::vector<std::string>& args) {
  hosts::TrackInfo track;
  if (!trackOf(args, &track)) return hosts::StepResult::failed("usage: enqueue-media TITLE ARTIST");
  return music(app).enqueueMedia(track);
}

hosts::StepResult runAdd(hosts::HostApp& app, const std::vector<std::string>& args) {
  hosts::TrackInfo track;
  if (!trackOf(args, &track)) return hosts::StepResult::failed("usage: add TITLE ARTIST");
  return music(app).add(track, true);
}

hosts::StepResult runAddNil(hosts::HostApp& app, const std::vector<std::string>& args) {
  hosts::TrackInfo track;
  if (!trackOf(args, &track)) return hosts::StepResult::failed("usage: add-nil TITLE ARTIST");
  // The false makes add pass a nil completion handler; the item is inserted all the same, but
  // addsCompleted() does not rise.
  return music(app).add(track, false);
}

// The host argument is ignored because the catalog setting is not kept per host: it applies to
// items made afterwards, whichever host makes them. Catalog::kNilOne cannot be reached from this
// step.
hosts::StepResult runCatalog(hosts::HostApp&, const std::vector<std::string>& args) {
  bool on = false;
  if (args.size() != 1 || !hosts::parseOnOff(args[0], &on))
    return hosts::StepResult::failed("usage: catalog off|on");
  setCatalog(on ? Catalog::kOn : Catalog::kOff);
  return hosts::StepResult::done();
}

// Each expected track is the one after the current item once the action has run. In the playlist
// session, "play 0" and "next" make Bohemian Rhapsody current with Purple Rain after it; "add"
// puts Superstition between them, and the skip takes it out again, so Purple Rain is expected once
// more. The following "next" makes Purple Rain current and leaves Dancing Queen as the next one.
std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // In the coordinator session Respect stays current throughout: "remove 1" takes out Imagine, so
  // Heroes follows, and the skip takes out Heroes, so Waterloo Sunset follows. The final update
  // repeats that track because nothing has moved.
  return {
      // The playlist manager tells of the player's moves, of shuffling and of
      // added contexts; a skip removes the next item and sends its successor.
      {"playlist",
       {
           DemoAction::line("enqueue \"Hey Jude\" \"The Beatles\""),
           DemoAction::line("enqueue \"Bohemian Rhapsody\" Queen"),
           DemoAction::line("enqueue \"Purple Rain\" Prince"),
           DemoAction::line("enqueue-media \"Dancing Queen\" ABBA"),
           DemoAction::line("play 0", next("Bohemian Rhapsody", "Queen")),
           DemoAction::line("next", next("Purple Rain", "Prince")),
           DemoAction::line("add \"Superstition\" \"Stevie Wonder\"",
                            next("Superstition", "Stevie Wonder")),
           DemoAction::skip(next("Purple Rain", "Prince")),
           DemoAction::line("next", next("Dancing Queen", "ABBA")),
           DemoAction::update(next("Dancing Queen", "ABBA")),
       }},
      // The queue controller hears of its coordinator's changed items; a skip
      // asks the controller to remove the next item, whose completion sends.
      {"coordinator",
       {
           DemoAction::line("enqueue \"Respect\" \"Aretha Franklin\""),
           DemoAction::line("enqueue \"Imagine\" \"John Lennon\""),
           DemoAction::line("enqueue \"Heroes\" \"David Bowie\""),
           DemoAction::line("enqueue \"Waterloo Sunset\" \"The Kinks\""),
           DemoAction::line("play 0", next("Imagine", "John Lennon")),
           DemoAction::line("remove 1", next("Heroes", "David Bowie")),
           DemoAction::skip(next("Waterloo Sunset", "The Kinks")),
           DemoAction::update(next("Waterloo Sunset", "The Kinks")),
       }},
  };
}

}  // namespace

const hosts::AppHost& appHost() {
  // These names are what wayOf() receives. It singles out only "coordinator", so a further variant
  // needs a case there too, or it would run as the playlist way.
  static const hosts::Variant kVariants[] = {
      {"playlist", "the legacy playlist manager (the coordinator classes exist, unused)"},
      {"coordinator", "the queue controller and its coordinator only"},
  };
  // Static like kHost, so that the tables last as long as the description built from them.
  static const hosts::AppStep kSteps[] = {
      {"enqueue-media", "enqueue-media TITLE ARTIST",
       "add a media item (with its own artwork) at the end of the queue", &runEnqueueMedia},
      {"add", "add TITLE ARTIST", "play next, through addPlaybackContext:..., completed later",
       &runAdd},
      {"add-nil", "add-nil TITLE ARTIST", "the same with no completion handler", &runAddNil},
      {"catalog", "catalog off|on",
       "items enqueued from now on have no artwork catalog, or have one again", &runCatalog},
  };
  // Both lambdas go through wayOf(), so the registered classes and the host that is made agree on
  // the way. Registration happens once per process, so the first variant registered decides
  // whether the playlist manager class exists.
  static const hosts::AppHost kHost{
      .registerClasses = [](std::string_view variant) { registerClasses(wayOf(variant)); },
      .make = [](std::string_view variant) -> std::unique_ptr<hosts::HostApp> {
        return std::make_unique<AppleMusicHost>(wayOf(variant));
      },
      .variants = kVariants,
      .steps = kSteps,
      .demo = &demoSessions,
  };
  return kHost;
}

}  // namespace apple_music
