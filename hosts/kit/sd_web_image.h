// SDWebImage, the image library that the Audiomack, Musi and Saavn apps carry:
// its disk cache and its download manager, simulated.
//
//   hosts::sdwebimage::registerClasses();                 // once per process
//   Ref<> cache = msgSend<Ref<>>(objc_getClass("SDImageCache"), "sharedImageCache"_sel);
//   Ref<> image = msgSend<Ref<>>(cache, "imageFromDiskCacheForKey:"_sel, key);
//   Ref<> manager = msgSend<Ref<>>(objc_getClass("SDWebImageManager"), "sharedManager"_sel);
//   msgSend<Ref<>>(manager, "downloadImageWithURL:options:progress:completed:"_sel,
//                  url, NSUInteger{0}, progress, completed);
//
// The classes:
//
//   SDImageCache
//     sharedImageCache (class method)      "@@:"     the one cache of the process
//     imageFromDiskCacheForKey:            "@@:@"    the UIImage stored under that key, or nil
//     storeImage:forKey:                   "v@:@@"   stores an image (nil: nothing)
//     clearDisk                            "v@:"     empties the cache
//
//   SDWebImageManager
//     sharedManager (class method)         "@@:"     the one manager of the process
//     downloadImageWithURL:options:progress:completed:   "@@:@Q@?@?"
//     loadImageWithURL:options:progress:completed:       "@@:@Q@?@?"
//         an NSURL, options, a progress block (unused, nil allowed) and the
//         completion "v@?@@@" (image, error, URL); returns the operation (an
//         object the caller may drop). The picture is downloaded on the app's
//         download thread (hosts/kit/image_service.h), stored in the disk cache
//         under the URL's absoluteString, and the completion is called there with
//         it. A failed download calls it with a nil image and an error; a URL
//         that is not a catalogue picture (hosts/kit/artwork_url.h) fails too.
//     respondsToSelector:                  "B@::"    answers only the download
//         selectors that this version of the library has (setSelector below; one
//         version has both); one it lacks, sent anyway, raises
//         NSInvalidArgumentException, as a message that a class lacks does.
//
// Threading: every message may be sent from any thread; completions run on the
// download thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/kit/app_host.h"
#include "hosts/kit/host_app.h"

namespace hosts::sdwebimage {

// Which download selector the manager has: downloadImageWithURL:... (older
// versions of the library) or loadImageWithURL:... (newer ones).
// kBoth: a version that has both.
enum class Selector { kDownload, kLoad, kBoth };

inline constexpr const char* kDownloadSelector = "downloadImageWithURL:options:progress:completed:";
inline constexpr const char* kLoadSelector = "loadImageWithURL:options:progress:completed:";

// Registers SDImageCache and SDWebImageManager (once; later calls do nothing).
void registerClasses();

// What downloads requested from now on do (ArtworkMode::kNil: they succeed
// without a picture, and call back with nil image and nil error).
void setArtworkMode(ArtworkMode mode);
// Which download selector the manager answers from now on (at launch: kDownload).
void setSelector(Selector selector);
// Empties the disk cache.
void clearDiskCache();
// The downloads requested so far in the process, through either selector.
size_t downloadsRequested();
// The downloads requested so far in the process through that selector
// (kDownload or kLoad).
size_t downloadsRequestedThrough(Selector selector);

// The steps of ondeck-host for the apps that carry the library:
//   cache clear                 empties the disk cache
//   manager download|load|both  which download selectors the manager answers
StepResult runCacheStep(HostApp& app, const std::vector<std::string>& args);
StepResult runManagerStep(HostApp& app, const std::vector<std::string>& args);
inline constexpr AppStep kCacheStep{"cache", "cache clear", "empties SDImageCache's disk cache",
                                    &runCacheStep};
inline constexpr AppStep kManagerStep{
    "manager", "manager download|load|both",
    "SDWebImageManager answers downloadImageWithURL:..., loadImageWithURL:... or both from now on",
    &runManagerStep};

}  // namespace hosts::sdwebimage
