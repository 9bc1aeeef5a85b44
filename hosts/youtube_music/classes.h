// The storage of the YouTube Music app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace youtube_music {

// How long every video of the stand-in lasts, in seconds.
inline constexpr double kVideoDuration = 240.0;

// YTIThumbnailDetails_Thumbnail: one size of a video's thumbnail.
struct Thumbnail : objc_object {
  uint32_t height = 0;  // in pixels
  Ref<NSString> url;
};

// YTIThumbnailDetails: the sizes a thumbnail comes in, in the order listed.
struct ThumbnailDetails : objc_object {
  Ref<> thumbnails;  // NSArray of thumbnails
};

// YTIFormattedString: a text as the app shows it.
struct FormattedString : objc_object {
  Ref<NSString> label;  // what accessibilityLabel answers
};

// YTIPlaylistPanelVideoRenderer: a video of the queue.
struct Video : objc_object {
  Ref<> title;            // FormattedString, nil when the video has none
  Ref<> byline;           // FormattedString (the artist), nil when the video has none
  Ref<> thumbnail;        // ThumbnailDetails, nil when the video has none
  hosts::TrackInfo info;  // title and artist as C++ text
};

// YTMQueueController: the queue and what plays.
struct QueueController : objc_object {
  hosts::PlayOrder videos;  // in play order, with the playing one; main thread only
  // Its playing index (-1 for none) and its count, copied after every edit:
  // the app's screens read them from any thread.
  std::atomic<NSInteger> nowPlaying{-1};
  std::atomic<NSInteger> videoCount{0};
  bool shuffleWanted = false;  // what the user chose
  bool autoExtend = false;     // whether the autoplay video follows the queue
  Ref<> autoplayVideo;         // offered after the last video, or nil
  bool commonInitRan = false;
};

// YTImageService: the app's image downloads.
struct ImageService : objc_object {
  std::atomic<hosts::ArtworkMode> mode{hosts::ArtworkMode::kOk};  // for requests from now on
};

Class videoClass();
Class queueControllerClass();
Class imageServiceClass();

// Registration of each class (registerClasses() runs them once).
void registerVideoClasses();
void registerQueueControllerClass(bool longPlaySelector, bool answersNextVideo);
void registerServiceClasses();

// The shared image service, borrowed.
ImageService* sharedImageService();

// The picture behind a thumbnail URL: what it is drawn from and its height.
struct ThumbnailPicture {
  std::string seed;
  uint32_t height = 0;
};
// Gives a new thumbnail URL for that picture (any thread).
std::string registerThumbnail(const ThumbnailPicture& picture);
// The picture of a URL made by registerThumbnail; false for any other URL.
bool findThumbnail(const std::string& url, ThumbnailPicture* out);

}  // namespace youtube_music
