// Deterministic artwork: the same seed and size always give the same picture,
// and different seeds give visibly different ones. Host stand-ins draw each
// track's cover from the track (e.g. its title and artist), so a test can
// decode the artwork that reached the receiver and tell which track it is.
//
//   uikit::Pixels p = uikit::generateArtworkPixels("Song A|Artist", 180, 180);
//   Ref<UIImage> img = uikit::makeArtwork("Song A|Artist", 180, 180, 2.0);
//
// A picture is opaque and has what real covers have: a two-colour gradient,
// a shaded disc, rows of text-like strokes, and fine grain over everything.
// Only integer arithmetic is used, so pictures are the same on every machine.
//
// Threading: both functions may be called from any thread at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "objc/objc.h"
#include "uikit/pixels.h"

struct UIImage;

namespace uikit {

// The picture for `seed`, `width` x `height` pixels (each at least 1).
Pixels generateArtworkPixels(std::string_view seed, uint32_t width, uint32_t height);

// The same picture as a UIImage of that many pixels at `scale` (its size in
// points is the pixel size divided by the scale).
Ref<UIImage> makeArtwork(std::string_view seed, uint32_t width, uint32_t height,
                         double scale = 1.0);

}  // namespace uikit
