// Checks that a PNG file that reached the receiver is the track's own picture.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/kit/artwork.h"
#include "uikit/UIImage.h"

namespace demotest {

// Empty when the file holds the picture of (title, artist); otherwise why not.
inline std::string artworkProblem(const std::string& file, const hosts::TrackInfo& track) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  Ref<UIImage> image = UIImage::fromPNG(bytes.data(), bytes.size());
  if (!image) return file + " is not a PNG";
  if (image->pixels() !=
      hosts::trackArtworkPixels(track, image->pixelWidth(), image->pixelHeight())) {
    return file + " is not the picture of \"" + track.title + "\" by " + track.artist;
  }
  return "";
}

}  // namespace demotest
