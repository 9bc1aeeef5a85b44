// The Music stand-in as the tools see it: its two variants, its own steps,
// and the demo's listening sessions on it (demo.session).
#include "hosts/kit/app_host.h"

#include "apple_music_demo_session.h"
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

hosts::StepResult runEnqueueUntitled(hosts::HostApp& app, const std::vector<std::string>& args) {
  hosts::TrackInfo track;
  if (!trackOf(args, &track))
    return hosts::StepResult::failed("usage: enqueue-untitled TITLE ARTIST");
  return music(app).enqueueUntitled(track);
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

hosts::StepResult runCatalog(hosts::HostApp&, const std::vector<std::string>& args) {
  bool on = false;
  if (args.size() == 1 && args[0] == "twice") {
    setCatalog(Catalog::kTwice);
    return hosts::StepResult::done();
  }
  if (args.size() != 1 || !hosts::parseOnOff(args[0], &on))
    return hosts::StepResult::failed("usage: catalog off|on|twice");
  setCatalog(on ? Catalog::kOn : Catalog::kOff);
  return hosts::StepResult::done();
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::Variant kVariants[] = {
      {"playlist", "the legacy playlist manager (the coordinator classes exist, unused)"},
      {"coordinator", "the queue controller and its coordinator only"},
  };
  static const hosts::AppStep kSteps[] = {
      {"enqueue-media", "enqueue-media TITLE ARTIST",
       "add a media item (with its own artwork) at the end of the queue", &runEnqueueMedia},
      {"enqueue-untitled", "enqueue-untitled TITLE ARTIST",
       "add an item of the kind that has no title (MPAVItem) at the end of the queue",
       &runEnqueueUntitled},
      {"add", "add TITLE ARTIST", "play next, through addPlaybackContext:..., completed later",
       &runAdd},
      {"add-nil", "add-nil TITLE ARTIST", "the same with no completion handler", &runAddNil},
      {"catalog", "catalog off|on|twice",
       "items enqueued from now on have no artwork catalog, have one again, or have one that "
       "calls its completion twice",
       &runCatalog},
      hosts::kScaleStep,
  };
  static const hosts::AppHost kHost{
      .registerClasses = [](std::string_view variant) { registerClasses(wayOf(variant)); },
      .make = [](std::string_view variant) -> std::unique_ptr<hosts::HostApp> {
        return std::make_unique<AppleMusicHost>(wayOf(variant));
      },
      .variants = kVariants,
      .steps = kSteps,
      .demo = kDemoSession,
  };
  return kHost;
}

}  // namespace apple_music
