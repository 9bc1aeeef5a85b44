/*
 * Turns a track and a size into an image URL, and such a URL back into the picture. The seed
 * travels percent-encoded in the path, after the size, so pictureAtURL() needs no table of tracks:
 * it cuts the path up again and has trackArtwork() draw from the seed. Both directions share
 * kPrefix and kSuffix, so changing either constant changes both.
 */
#include "hosts/kit/artwork_url.h"

#include <charconv>
#include <cstdio>

#include "foundation/NSURL.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "uikit/UIImage.h"

namespace hosts {
namespace {

constexpr std::string_view kPrefix = "/artwork/";
constexpr std::string_view kSuffix = ".jpg";

// Every byte but the unreserved ones as %XX, so the seed survives any text.
std::string percentEncode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string artworkURL(std::string_view host, const TrackInfo& track, double points) {
  // The size loses its fraction: 99.5 becomes 99, and anything below 1 gives a URL that
  // pictureAtURL() refuses.
  return "https://" + std::string(host) + std::string(kPrefix) +
         std::to_string(static_cast<long>(points)) + "/" + percentEncode(artworkSeed(track)) +
         std::string(kSuffix);
}

Ref<UIImage> pictureAtURL(id object) {
  NSURL* url = ns_cast<NSURL>(object);
  if (!url) return nil;
  std::string_view path = url->path;  // percent-decoded
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix)) return nil;
  path.remove_prefix(kPrefix.size());
  path.remove_suffix(kSuffix.size());
  // The first slash ends the size; later ones belong to the decoded seed, so
  // /artwork/100/AC/DC.jpg gives 100 and AC/DC.
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return nil;
  long points = 0;
  auto [end, error] = std::from_chars(path.data(), path.data() + slash, points);
  if (error != std::errc() || end != path.data() + slash || points <= 0) return nil;
  return trackArtwork(path.substr(slash + 1), static_cast<double>(points));
}

}  // namespace hosts
