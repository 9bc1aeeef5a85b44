// The videos of the YouTube Music app: renderers with a title, a byline and
// thumbnail details listing the sizes the thumbnail comes in.
#include <map>
#include <mutex>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/getter.h"
#include "hosts/youtube_music/classes.h"
#include "hosts/youtube_music/youtube_music_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace youtube_music {
namespace {

// Builds the queue's videos from plain title and artist text and answers the getters the app's
// screens use. makeVideo needs the classes from registerVideoClasses and wraps the texts and
// thumbnail sizes in objects of their own. Each thumbnail's URL goes into a process-wide table
// with the picture it stands for, where the image service looks it up when a download is asked
// for, on whatever thread that happens. videoInfo leads back from a video to its text.
BOOL hasTitle(Video* self, SEL) {
  return self->title != nil;
}
// YES also for a video with an empty artist, since makeVideo wraps that text in an object too.
BOOL hasShortBylineText(Video* self, SEL) {
  return self->byline != nil;
}
// NO for a video made with Kind::kNone. One made with Kind::kEmpty answers YES, and its
// thumbnailsArray has no entries.
BOOL hasThumbnail(Video* self, SEL) {
  return self->thumbnail != nil;
}

Ref<> formatted(const std::string& text) {
  Ref<FormattedString> s =
      ref_cast<FormattedString>(class_createInstance(objc::namedClass<"YTIFormattedString">(), 0));
  s->label = NSString::make(text);
  return s;
}

// Tells apart a video with no details at all (nil), details with an empty array, and details with
// one thumbnail for each height, in the order given.
Ref<> thumbnailDetails(const hosts::TrackInfo& track, const Thumbnails& thumbnails) {
  if (thumbnails.kind == Thumbnails::Kind::kNone) return nil;
  std::vector<Ref<>> list;
  if (thumbnails.kind == Thumbnails::Kind::kList) {
    for (uint32_t h : thumbnails.heights) {
      Ref<Thumbnail> t = ref_cast<Thumbnail>(
          class_createInstance(objc::namedClass<"YTIThumbnailDetails_Thumbnail">(), 0));
      t->height = h;
      // Every thumbnail gets a URL of its own, even when track and height repeat, while the seed
      // comes from the track alone and so is the same at each height.
      t->url = NSString::make(registerThumbnail({hosts::artworkSeed(track), h}));
      list.push_back(t);
    }
  }
  Ref<ThumbnailDetails> details = ref_cast<ThumbnailDetails>(
      class_createInstance(objc::namedClass<"YTIThumbnailDetails">(), 0));
  details->thumbnails = NSArray::make(std::move(list));
  return details;
}

// Entries stay for the life of the process: a URL handed out once can be looked up even after its
// video is gone.
struct ThumbnailRegistry {
  std::mutex lock;
  std::map<std::string, ThumbnailPicture> byUrl;
};
ThumbnailRegistry& thumbnailRegistry() {
  static ThumbnailRegistry* registry = new ThumbnailRegistry();  // used until the process ends
  return *registry;
}

}  // namespace

std::string registerThumbnail(const ThumbnailPicture& picture) {
  ThumbnailRegistry& r = thumbnailRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  // The number is the table's size before the insertion: heights 90, 120 and 360 in a fresh table
  // give v0 with h90, v1 with h120 and v2 with h360. This stays unique only while nothing is
  // erased, and only because one lock covers both reading the size and inserting.
  std::string url = "https://i.ytimg.com/vi/v" + std::to_string(r.byUrl.size()) + "/h" +
                    std::to_string(picture.height) + ".jpg";
  r.byUrl[url] = picture;
  return url;
}

// Copies the picture out under the lock, so the caller holds no reference into the table. For an
// unknown URL, out is left untouched.
bool findThumbnail(const std::string& url, ThumbnailPicture* out) {
  ThumbnailRegistry& r = thumbnailRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.byUrl.find(url);
  if (it == r.byUrl.end()) return false;
  *out = it->second;
  return true;
}

Class videoClass() {
  return objc::namedClass<"YTIPlaylistPanelVideoRenderer">();
}

// Has to run before the first makeVideo, which looks these classes up by name to create its
// objects.
void registerVideoClasses() {
  ClassBuilder("YTIFormattedString", "NSObject")
      .storage<FormattedString>()
      .method<&hosts::getter<&FormattedString::label>>("accessibilityLabel", "@@:")
      .build();
  ClassBuilder("YTIThumbnailDetails_Thumbnail", "NSObject")
      .storage<Thumbnail>()
      .method<&hosts::getter<&Thumbnail::height>>("height", "I@:")
      .method<&hosts::getter<&Thumbnail::url>>("URL", "@@:")
      .build();
  ClassBuilder("YTIThumbnailDetails", "NSObject")
      .storage<ThumbnailDetails>()
      .method<&hosts::getter<&ThumbnailDetails::thumbnails>>("thumbnailsArray", "@@:")
      .build();
  ClassBuilder("YTIPlaylistPanelVideoRenderer", "NSObject")
      .storage<Video>()
      .method<&hasTitle>("hasTitle", "B@:")
      .method<&hosts::getter<&Video::title>>("title", "@@:")
      .method<&hasShortBylineText>("hasShortBylineText", "B@:")
      .method<&hosts::getter<&Video::byline>>("shortBylineText", "@@:")
      .method<&hasThumbnail>("hasThumbnail", "B@:")
      .method<&hosts::getter<&Video::thumbnail>>("thumbnail", "@@:")
      .build();
}

Ref<> makeVideo(const hosts::TrackInfo& track, const Thumbnails& thumbnails) {
  Ref<Video> video = ref_cast<Video>(class_createInstance(videoClass(), 0));
  // Kept beside the formatted strings so that videoInfo can read the text without sending title or
  // shortBylineText, which may be hooked.
  video->info = track;
  video->title = formatted(track.title);
  video->byline = formatted(track.artist);
  video->thumbnail = thumbnailDetails(track, thumbnails);
  return video;
}

hosts::TrackInfo videoInfo(id video) {
  // The check makes the cast below valid; an object of another class gives an empty TrackInfo
  // instead of a read from foreign storage.
  if (!foundation::isKindOf(video, videoClass())) return {};
  return static_cast<Video*>(video)->info;
}

}  // namespace youtube_music
