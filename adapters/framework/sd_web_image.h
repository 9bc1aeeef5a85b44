// The SDWebImage library that some apps carry (Audiomack, Musi, Saavn), as
// their adapters use it: the disk cache of downloaded pictures, and the
// manager that downloads a picture and calls a completion block with it.
//
//   sd_web_image::sendWithPicture(self, "serializeSong:image:"_sel, song, key, url,
//                                 {sd_web_image::kDownloadSelector, sd_web_image::kLoadSelector});
//       // the cached picture at once, or a download whose completion sends
//
// The classes are looked up by name on first use and remembered once found.
#pragma once

#include <initializer_list>

#include "adapters/framework/adapter.h"

namespace adapters::sd_web_image {

inline ClassSlot gImageCache{"SDImageCache"};
inline ClassSlot gImageManager{"SDWebImageManager"};

// The manager's download selectors: the older library's and the newer one's.
inline const char* const kDownloadSelector = "downloadImageWithURL:options:progress:completed:";
inline const char* const kLoadSelector = "loadImageWithURL:options:progress:completed:";

// The picture stored under `key` in the shared cache's disk cache, or nil.
inline Ref<> fromDiskCache(id key) {
  Ref<> cache = msgSend<Ref<>>(gImageCache.get(), "sharedImageCache"_sel);
  return msgSend<Ref<>>(cache, "imageFromDiskCacheForKey:"_sel, key);
}

// Has the shared manager download `url` through the first of `selectors`
// that it responds to (options 0, no progress block), dropping what the call
// returns; the manager calls `completed` (image, error, URL) when done. False
// when the manager responds to none of them: nothing was sent.
inline bool download(id url, Block* completed, std::initializer_list<const char*> selectors) {
  Ref<> manager = msgSend<Ref<>>(gImageManager.get(), "sharedManager"_sel);
  for (const char* name : selectors) {
    SEL selector = sel_registerName(name);
    if (!msgSend<BOOL>(manager, "respondsToSelector:"_sel, selector)) continue;
    sendDiscardingResult(manager, selector, url, NSUInteger{0}, static_cast<Block*>(nullptr),
                         completed);
    return true;
  }
  return false;
}

// Sends the home object's serialise method (`serialize`, taking the track
// and an image) and passes its dictionary to sendNextTrackMetadata: at once,
// on the calling thread, with the picture cached under `key`; otherwise from
// the completion of a download of `url` (through the first of `selectors`
// that the manager has), with the image it brings (nil allowed). The
// completion holds the track and refers to the home object weakly.
inline void sendWithPicture(id home, SEL serialize, id track, id key, id url,
                            std::initializer_list<const char*> selectors) {
  if (Ref<> cached = fromDiskCache(key)) {
    noteNewestFetch(home, track);
    sendNextTrackMetadata(msgSend<Ref<>>(home, serialize, track, cached));
    return;
  }
  Ref<Block> completed = completion<void(id, id, id)>(
      home, track, [serialize, track = Ref<>(track)](id alive, id image, id, id) {
        sendNextTrackMetadata(msgSend<Ref<>>(alive, serialize, track, image));
      });
  download(url, completed.get(), selectors);
}

}  // namespace adapters::sd_web_image
