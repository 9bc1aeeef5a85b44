/*
 * Turns a track's title and artist into a seed for the uikit picture generator, converting sizes
 * in points to whole pixels on the way.
 */
#include "hosts/kit/artwork.h"

#include <algorithm>
#include <cmath>

#include "uikit/UIScreen.h"
#include "uikit/artwork_generator.h"

namespace hosts {

std::string artworkSeed(const TrackInfo& track) {
  return track.title + "\n" + track.artist;
}

double screenScale() {
  Ref<> screen = msgSend<Ref<>>(objc_getClass("UIScreen"), "mainScreen"_sel);
  double scale = msgSend<double>(screen, "scale"_sel);
  // A zero scale would shrink every cover to the one-pixel minimum, so 1 takes its place.
  return scale > 0 ? scale : 1.0;
}

Ref<UIImage> trackArtwork(std::string_view seed, double points) {
  return artworkOfSize(seed, CGSize{points, points}, screenScale());
}

Ref<UIImage> artworkOfSize(std::string_view seed, CGSize points, double scale) {
  // 60 points at scale 2 give 120 pixels; 0.2 points at scale 1 round to 0 and become 1.
  auto side = [&](double p) { return static_cast<uint32_t>(std::max(1.0, std::round(p * scale))); };
  return uikit::makeArtwork(seed, side(points.width), side(points.height), scale);
}

uikit::Pixels trackArtworkPixels(const TrackInfo& track, uint32_t width, uint32_t height) {
  return uikit::generateArtworkPixels(artworkSeed(track), width, height);
}

}  // namespace hosts
