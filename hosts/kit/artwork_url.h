// Artwork addresses of the simulated apps' catalogues: a track's picture is
// published at a URL that says what it shows and at what size, so an image
// loader given only the URL draws exactly that track's picture.
//
//   std::string url = hosts::artworkURL("images.audiomack.test", track, 100);
//   // "https://images.audiomack.test/artwork/100/Title%0AArtist.jpg"
//   Ref<UIImage> picture = hosts::pictureAtURL(msgSend<Ref<>>(NSURL::cls(),
//                                              "URLWithString:"_sel, NSString::make(url)));
//
// Threading: any thread.
#pragma once

#include <string>
#include <string_view>

#include "hosts/kit/host_app.h"
#include "objc/objc.h"

struct UIImage;

namespace hosts {

// The URL text of the track's picture, `points` wide, on the catalogue `host`.
// Only characters that a URL may hold appear in it.
std::string artworkURL(std::string_view host, const TrackInfo& track, double points);
// The picture that an NSURL made from artworkURL() shows; nil for nil or for
// any other URL.
Ref<UIImage> pictureAtURL(id url);

}  // namespace hosts
