// The YouTube Music stand-in as the tools see it: its two variants, its own
// steps, and the demo's listening session on it (demo.session).
#include <sstream>

#include "hosts/kit/app_host.h"
#include "hosts/kit/script.h"
#include "hosts/youtube_music/classes.h"
#include "hosts/youtube_music/youtube_music_host.h"
#include "youtube_music_demo_session.h"

namespace youtube_music {
namespace {

// Turns the typed steps of a listening session into calls on the YouTube Music driver. Each run
// function checks its words first and changes the app only when they are good, so a failed step
// leaves it as it was. appHost hands out the table that ties step names, variants and these
// functions together. The variant is settled by registerClasses, which has to run before make,
// since the driver's constructor registers classes too and the first registration in a process
// wins. The cast here relies on make creating nothing but a YouTubeMusicHost.
YouTubeMusicHost& app(hosts::HostApp& host) {
  return static_cast<YouTubeMusicHost&>(host);
}

hosts::StepResult runThumbnails(hosts::HostApp& host, const std::vector<std::string>& args) {
  const char* usage = "thumbnails: give heights in pixels (thumbnails 90,120,360), none or empty";
  if (args.size() != 1) return hosts::StepResult::failed(usage);
  Thumbnails t;
  if (args[0] == "none") {
    t.kind = Thumbnails::Kind::kNone;
  } else if (args[0] == "empty") {
    t.kind = Thumbnails::Kind::kEmpty;
  } else {
    // Only the typed heights may count, so whatever list a new Thumbnails starts with goes first.
    t.heights.clear();
    std::stringstream list(args[0]);
    std::string word;
    while (std::getline(list, word, ',')) {
      long h = 0;
      // The range is checked while the number is still a signed long; a negative one would turn
      // into a huge height in the cast to uint32_t below. One bad word fails the step before
      // setThumbnails, so "90,x" changes nothing.
      if (!hosts::parseNumber(word, &h) || h <= 0 || h > 4096) {
        return hosts::StepResult::failed("thumbnails: '" + word +
                                         "' is no height (1 to 4096 pixels)");
      }
      t.heights.push_back(static_cast<uint32_t>(h));
    }
    if (t.heights.empty()) return hosts::StepResult::failed(usage);
  }
  app(host).setThumbnails(t);
  return hosts::StepResult::done();
}

hosts::StepResult runAutoExtend(hosts::HostApp& host, const std::vector<std::string>& args) {
  bool on = false;
  if (args.size() != 1 || !hosts::parseOnOff(args[0], &on))
    return hosts::StepResult::failed("usage: auto-extend on|off");
  // Leaves the offered video alone. Switched on with no autoplay video set, hasAutoplayVideo still
  // answers NO.
  app(host).setAutoExtend(on);
  return hosts::StepResult::done();
}

hosts::StepResult runAutoplay(hosts::HostApp& host, const std::vector<std::string>& args) {
  // Only a lone "off" withdraws the offer; with a second word, "off" is an ordinary title.
  if (args.size() == 1 && args[0] == "off") {
    app(host).setAutoplay(nullptr);
    return hosts::StepResult::done();
  }
  if (args.size() != 2) return hosts::StepResult::failed("autoplay: give TITLE ARTIST, or off");
  hosts::TrackInfo track{args[0], args[1]};
  // The pointer is needed only during the call: setAutoplay builds a video that holds its own copy
  // of the track.
  app(host).setAutoplay(&track);
  return hosts::StepResult::done();
}

hosts::StepResult runReset(hosts::HostApp& host, const std::vector<std::string>& args) {
  if (!args.empty()) return hosts::StepResult::failed("reset: takes nothing");
  // The queue, the shuffle choice and the autoplay offer go with the old controller. The thumbnail
  // heights stay, because the driver holds them.
  app(host).reset();
  return hosts::StepResult::done();
}

hosts::StepResult runSeek(hosts::HostApp& host, const std::vector<std::string>& args) {
  double seconds = -1;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // Both ends are allowed: 240 passes, 240.5 does not.
  if (args.size() != 1 || !hosts::parseDecimal(args[0], &seconds) ||
      !(seconds >= 0 && seconds <= kVideoDuration)) {
    return hosts::StepResult::failed("seek: give the time in seconds, 0 to 240 (seek 42.5)");
  }
  app(host).seek(seconds);
  return hosts::StepResult::done();
}

hosts::StepResult runNowPlaying(hosts::HostApp& host, const std::vector<std::string>& args) {
  if (!args.empty()) return hosts::StepResult::failed("nowplaying: takes nothing");
  return hosts::StepResult::shows(app(host).nowPlayingJson());
}

}  // namespace

// The tables are function statics, built on the first call, so the returned reference stays good
// until the process ends.
const hosts::AppHost& appHost() {
  static const hosts::Variant kVariants[] = {
      {"long",
       "the controller plays with playItemAtIndex:autoPlaySource:"
       "isPlaybackControllerInternalTransition:atStartTime:"},
      {"short", "the controller has only playItemAtIndex:autoPlaySource:atStartTime:"},
      {"autoplay",
       "as long, but the controller has no nextVideo: only hasAutoplayVideo and "
       "nextVideoWithAutoplay:"},
  };
  static const hosts::AppStep kSteps[] = {
      {"thumbnails", "thumbnails H,H,...|none|empty",
       "thumbnail heights (pixels, in order) of videos enqueued from now on (90,120,360)",
       &runThumbnails},
      hosts::kScaleStep,
      {"autoplay", "autoplay TITLE ARTIST|off",
       "the video the app offers after the last queued one, or none", &runAutoplay},
      {"auto-extend", "auto-extend on|off",
       "the app switches the queue's extension by the autoplay video, and nothing else",
       &runAutoExtend},
      {"reset", "reset", "the app releases its queue controller and makes a new, empty one",
       &runReset},
      {"seek", "seek SECONDS", "the playing video's media time moves to SECONDS", &runSeek},
      {"nowplaying", "nowplaying", "prints the now-playing information as one JSON line",
       &runNowPlaying},
  };
  static const hosts::AppHost kHost{
      .registerClasses =
          [](std::string_view variant) {
            // The two choices are independent: "short" gives kShort with nextVideo, "autoplay"
            // gives kLong without it, and "long" or any other name gives kLong with it.
            registerClasses(variant == "short" ? PlaySelector::kShort : PlaySelector::kLong,
                            variant == "autoplay" ? NextVideo::kMissing : NextVideo::kAnswered);
          },
      .make = [](std::string_view) -> std::unique_ptr<hosts::HostApp> {
        // The variant is not needed here: the registered classes carry it, and playTrack asks
        // which selector they have.
        return std::make_unique<YouTubeMusicHost>();
      },
      .variants = kVariants,
      .steps = kSteps,
      .demo = kDemoSession,
  };
  return kHost;
}

}  // namespace youtube_music
