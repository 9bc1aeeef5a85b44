/*
 * Joins a track's title and artist into a seed and has pictures generated from it, either at a
 * size in points, scaled for the main screen, or at exact pixel dimensions.
 */
#include "hosts/kit/artwork.h"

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
  return scale > 0 ? scale : 1.0;
}

Ref<UIImage> trackArtwork(std::string_view seed, double points) {
  double scale = screenScale();
  // Rounds to the nearest pixel: 33.4 points at scale 2 is 66.8, so 67.
  double px = std::lround(points * scale);
  if (px < 1) px = 1;
  auto side = static_cast<uint32_t>(px);
  return uikit::makeArtwork(seed, side, side, scale);
}

uikit::Pixels trackArtworkPixels(const TrackInfo& track, uint32_t width, uint32_t height) {
  return uikit::generateArtworkPixels(artworkSeed(track), width, height);
}

}  // namespace hosts
