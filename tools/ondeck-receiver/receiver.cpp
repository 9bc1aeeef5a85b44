// Checking and describing the messages the receiver takes.
#include "tools/ondeck-receiver/receiver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/Foundation.h"
#include "uikit/UIImage.h"

namespace receiver {
namespace {

// What went wrong with a message; the event says it as "reason".
struct Malformed {
  std::string reason;
};

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

Event errorEvent(const char* message, const nlohmann::json& app, std::string reason) {
  Event e = {{"event", "error"}, {"message", message}};
  if (!app.is_null()) e["app"] = app;
  e["reason"] = std::move(reason);
  return e;
}

// The value under key, which must be a string when present.
std::optional<std::string> optionalString(NSDictionary* d, const char* key) {
  // An absent key gives nullopt, while an empty string comes back as a value; the callers leave
  // only absent keys out of the event.
  id value = d->get(NSString::make(key));
  if (!value) return std::nullopt;
  auto* s = ns_cast<NSString>(value);
  if (!s) throw Malformed{std::string(key) + " is not a string"};
  return s->str();
}

struct PngSize {
  uint32_t width, height;
};

// The picture's size from its header (the signature, then the IHDR chunk
// first); nullopt when the data does not start as a PNG does.
std::optional<PngSize> pngSize(const NSData* png) {
  constexpr size_t kHeaderEnd = 24;  // signature 8, chunk length 4, "IHDR" 4, width 4, height 4
  const uint8_t* p = png->data();
  // The length is tested first, so that memcmp and be32(20), which reads bytes 20 to 23, stay
  // inside the data.
  if (png->length() < kHeaderEnd || std::memcmp(p, kPngSignature, sizeof kPngSignature) != 0 ||
      std::memcmp(p + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  // PNG stores numbers with the highest byte first: 00 00 02 58 gives 2 * 256 + 88 = 600. The
  // shifted bytes are widened to uint32_t first, because a byte of 0x80 or more, promoted to int
  // and shifted by 24, would reach the sign bit.
  auto be32 = [&](size_t at) {
    return uint32_t{p[at]} << 24 | uint32_t{p[at + 1]} << 16 | uint32_t{p[at + 2]} << 8 | p[at + 3];
  };
  return PngSize{be32(16), be32(20)};
}

// The message dictionary, or why it is none.
NSDictionary* messageDictionary(id args) {
  if (!args) throw Malformed{"the message is missing"};
  auto* d = ns_cast<NSDictionary>(args);
  if (!d) throw Malformed{"the message is not a dictionary"};
  return d;
}

}  // namespace

platform::Result<std::string> Describer::writeArtwork(const NSData* png) {
  // Each file is new: a name that exists (an earlier run's file, or a link
  // planted there) is passed over, and no link is followed.
  for (int tries = 0; tries < kArtworkNameTries; ++tries) {
    char name[32];
    std::snprintf(name, sizeof name, "artwork-%04u.png", ++artworkCount_);
    std::string path = options_.artworkDir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return platform::Error::fromErrno(errno, "cannot create " + path);
    const uint8_t* at = png->data();
    size_t left = png->length();
    int writeError = 0;
    while (left > 0 && writeError == 0) {
      ssize_t n = ::write(fd, at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeError = n < 0 ? errno : EIO;
        break;
      }
      at += n;
      left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
      ::unlink(path.c_str());
      return platform::Error::fromErrno(writeError, "cannot write " + path);
    }
    return path;
  }
  return platform::Error{EEXIST, "no free artwork file name in " + options_.artworkDir + " after " +
                                     std::to_string(kArtworkNameTries) + " tries"};
}

platform::Result<Event> Describer::describeArtwork(
    id value, std::shared_ptr<const std::vector<uint8_t>>* artworkBytes) {
  auto* png = ns_cast<NSData>(value);
  if (!png) return platform::Error{EINVAL, "artwork is not data"};
  std::optional<PngSize> size = pngSize(png);
  if (!size) return platform::Error{EINVAL, "artwork is not a PNG image"};
  // The size is read from the header: a picture too large to decode
  // cheaply is refused before any of it is decoded.
  if (size->width > kMaxArtworkSide || size->height > kMaxArtworkSide) {
    return platform::Error{EINVAL, "artwork of " + std::to_string(size->width) + "x" +
                                       std::to_string(size->height) + " pixels is larger than " +
                                       std::to_string(kMaxArtworkSide) + "x" +
                                       std::to_string(kMaxArtworkSide)};
  }
  Ref<UIImage> image = msgSend<Ref<UIImage>>(UIImage::cls(), "imageWithData:"_sel, png);
  if (!image) return platform::Error{EINVAL, "artwork is not a PNG image"};
  Event artwork = {
      {"bytes", png->length()}, {"width", image->pixelWidth()}, {"height", image->pixelHeight()}};
  if (!options_.artworkDir.empty()) {
    if (platform::Result<std::string> path = writeArtwork(png)) {
      artwork["file"] = *path;
    } else {
      // The track is still a track: it goes on without its file.
      artwork["fileError"] = path.error().reason;
    }
  }
  if (artworkBytes) {
    *artworkBytes =
        std::make_shared<const std::vector<uint8_t>>(png->data(), png->data() + png->length());
  }
  return artwork;
}

Event Describer::nextTrack(id args, std::shared_ptr<const std::vector<uint8_t>>* artworkBytes,
                           Event* shown) {
  constexpr const char* kMessage = "handleIncomingNextTrackMessage:";
  nlohmann::json app;
  try {
    NSDictionary* message = messageDictionary(args);
    if (auto a = optionalString(message, "app")) app = *a;
    id metadataValue = message->get("metadata"_ns);
    if (!metadataValue) {
      Event e = {{"event", "none"}};
      if (!app.is_null()) e["app"] = app;
      return e;
    }
    auto* metadata = ns_cast<NSDictionary>(metadataValue);
    if (!metadata) throw Malformed{"metadata is not a dictionary"};

    Event e = {{"event", "next"}};
    if (!app.is_null()) e["app"] = app;
    if (auto t = optionalString(metadata, "title")) e["title"] = *t;
    if (auto s = optionalString(metadata, "subtitle")) e["subtitle"] = *s;
    if (id skipable = metadata->get("skipable"_ns)) {
      auto* n = ns_cast<NSNumber>(skipable);
      if (!n) throw Malformed{"skipable is not a number"};
      e["skipable"] = msgSend<BOOL>(n, "boolValue"_sel) ? true : false;
    }
    if (id artworkValue = metadata->get("artwork"_ns)) {
      platform::Result<Event> artwork = describeArtwork(artworkValue, artworkBytes);
      if (!artwork) {
        // Printed as an error; the track is still shown, without its artwork.
        const std::string& why = artwork.error().reason;
        if (shown) {
          *shown = e;
          (*shown)["artworkError"] = why;
        }
        return errorEvent(kMessage, app, why);
      }
      e["artwork"] = std::move(*artwork);
    }
    return e;
  } catch (const Malformed& m) {
    return errorEvent(kMessage, app, m.reason);
  }
}

Event Describer::registration(id args) {
  constexpr const char* kMessage = "handleIncomingRegisterMessage:";
  nlohmann::json app;
  try {
    NSDictionary* message = messageDictionary(args);
    if (auto a = optionalString(message, "app")) app = *a;
    if (app.is_null()) throw Malformed{"the message has no app"};
    return {{"event", "register"}, {"app", app}};
  } catch (const Malformed& m) {
    return errorEvent(kMessage, app, m.reason);
  }
}

}  // namespace receiver
