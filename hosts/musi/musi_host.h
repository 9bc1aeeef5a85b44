// The Musi app, simulated: its playback session with settings and track
// providers, the view-controller chain from the app delegate to the session,
// its tracks, and the SDWebImage cache and manager it carries
// (hosts/kit/sd_web_image.h); and a driver that acts as its user.
//
//   musi::registerClasses();
//   musi::MusiHost app;                    // the session and the controller chain
//   app.launch();                          // the application's delegate is the app's
//   app.enqueue({"Dreams", "Fleetwood Mac"});
//   app.play(0);   // -> [session updateNowPlayingCenterWithInfo:info]
//
// The app's classes (ordinary runtime methods, so they can be hooked):
//
//   MMusicSession
//     hasNextTrack                          "B@:"    whether a next track exists
//     peekNextTrack                         "@@:"    the track the providers hand out next
//     settings, setSettings:                "@@:"    MMusicSettings
//     currentTrackProviderSource            "@@:"    MTrackProviderSource
//     currentMusicTrack                     "@@:"    MMusicTrack of the current track, or nil
//     playTrackAtIndex:                     "v@:q"   makes that track current, then tells
//                                                    updateNowPlayingCenterWithInfo:
//     updateNowPlayingCenterWithInfo:       "v@:@"   an NSDictionary ("title", "artist")
//     musicControllerSettingsDidChangeMode: "v@:@"   the settings: mode 2 shuffles (the
//                                                    current track first), others restore
//     musicControllerDidChangeUpNextQueue:sender:  "v@:@@"  the up-next queue changed
//     insertTrack:atIndex:, removeTrackAtIndex:, moveTrackAtIndex:toIndex:   queue edits
//   MMusicSettings          mode, setMode:  "q@:" / "v@:q"
//   MTrackProviderSource    playlistProvider (nil while a mix plays), mixProvider
//   MPlaylistTrackProvider  fetchNextTrackShuffle "@@:", fetchNextTrackLinearWithTrack: "@@:@"
//   MMixTrackProvider       fetchNextTrack "@@:"
//       Each hands out its next track and moves past it, so that peekNextTrack
//       then answers the one after; the linear way answers the successor of
//       the track it is given (of the current one: the next track), nil for nil.
//   MMusicTrack             track "@@:"
//   MTrack                  name, creator "@@:" (NSString), thumbnailSmallURL "@@:"
//                           (NSURL); isEqual:, hash by id
//   MusiAppDelegate window -> MusiWindow rootViewController -> MusiRootViewController
//     mainViewController -> MusiMainViewController nowPlayingViewController ->
//     MusiNowPlayingViewController session -> the MMusicSession
//
// Threading: the session belongs to the main thread; the image manager calls
// back on the download thread.
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_delegate.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "hosts/kit/sd_web_image.h"
#include "objc/objc.h"

namespace musi {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("musi");
// The size of a small thumbnail, in points.
inline constexpr double kThumbnailPoints = 60;

void registerClasses();

Ref<> makeTrack(const hosts::TrackInfo& track);
hosts::TrackInfo trackInfo(id track);

class MusiHost : public hosts::PlayOrderDriver {
 public:
  MusiHost();

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  // Makes the app delegate the shared application's delegate.
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  // Whether the current provider source has a playlist provider (at launch it does).
  void setPlaylistProvider(bool playlist);
  // Sets the settings' mode and tells the session, as the settings screen does.
  void setMode(long mode);
  // What the providers were asked so far, e.g. "fetchNextTrackLinearWithTrack: Dreams".
  std::vector<std::string> providerLog() const;
  // The title of the track that peekNextTrack answers, or "" for none.
  std::string peekedTitle() const;

  id session() const { return session_; }

 protected:
  bool hasNext() const override;
  const hosts::PlayOrder* playOrder() const override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult playNext() override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  hosts::StepResult upNextChanged();
  Ref<> session_;
  hosts::AppDelegate delegate_;
};

}  // namespace musi
