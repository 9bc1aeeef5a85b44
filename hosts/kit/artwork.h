// Each track's cover picture, drawn from the track itself, so a picture that
// reached a receiver can be told apart from every other track's.
//
//   Ref<UIImage> cover = hosts::trackArtwork(hosts::artworkSeed(track), 60);
//   uikit::Pixels expected = hosts::trackArtworkPixels(track, png.width, png.height);
//
// Covers are square, `points` wide at the main screen's scale (a 60-point
// cover on a 2x screen has 120x120 pixels).
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/kit/host_app.h"
#include "objc/cg_size.h"
#include "objc/objc.h"
#include "uikit/pixels.h"

struct UIImage;

namespace hosts {

// What a track's picture is drawn from: its title and artist.
std::string artworkSeed(const TrackInfo& track);
// The picture for `seed`, `points` x `points` at the main screen's scale.
Ref<UIImage> trackArtwork(std::string_view seed, double points);
// The picture for `seed`, that many points wide and high at `scale` (at least
// one pixel each way).
Ref<UIImage> artworkOfSize(std::string_view seed, CGSize points, double scale);
// The pixels of the track's picture at that pixel size.
uikit::Pixels trackArtworkPixels(const TrackInfo& track, uint32_t width, uint32_t height);
// Pixels per point of the main screen.
double screenScale();

}  // namespace hosts
