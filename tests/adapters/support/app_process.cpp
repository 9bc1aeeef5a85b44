/*
 * Gives a test process the identity and private device root of one app, and holds the notification
 * and artwork helpers the tests share. becomeApp comes first, since becomeRegisteredApp registers
 * the classes and runs the adapter initialisers after it; its static root object deletes the
 * directory when the process ends. The two isArtworkOf forms draw the picture a track should have
 * and leave decoding and comparing to hasPixels.
 */
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "notify/notify.h"
#include "uikit/UIKit.h"

namespace adapter_test {

namespace {

std::string plistXml(const std::map<std::string, bool>& preferences) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [bundle, enabled] : preferences) {
    xml += "\t<key>" + bundle + "</key>\n\t<" + (enabled ? "true" : "false") + "/>\n";
  }
  return xml + "</dict>\n</plist>\n";
}

// The process's device root, removed when the process ends.
struct DeviceRoot {
  std::filesystem::path path;
  ~DeviceRoot() {
    std::error_code ignored;
    // The path stays empty until becomeApp sets it, and the error_code form keeps a failed removal
    // from throwing out of a destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

void becomeApp(const std::string& bundleId, const std::map<std::string, bool>& preferences) {
  // One process, one app: no session bus, and a device root of its own.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  static DeviceRoot device;
  // The process id keeps test programs running at the same time out of each other's directories.
  device.path =
      std::filesystem::temp_directory_path() / ("ondeck-adapter-test-" + std::to_string(getpid()));
  const std::filesystem::path& root = device.path;
  // An ofstream makes no directories, so the folder has to exist before the preference file is
  // opened.
  std::filesystem::create_directories(root / "var/mobile/Library/Preferences");
  setenv("PLATFORM_ROOT", root.c_str(), 1);
  if (!preferences.empty()) {
    std::ofstream(root / "var/mobile/Library/Preferences/se.quillstone.ondeck.plist")
        << plistXml(preferences);
  }
  NSBundleSetMainBundleIdentifier(bundleId.c_str());
}

void postControl(const std::string& which, const std::string& bundleId) {
  notify_post(("se.quillstone.ondeck/" + which + "/" + bundleId).c_str());
}

bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  return dispatch_main_run_until(done, deadline);
}

bool settle() {
  return fence();
}

testing::AssertionResult hasPixels(const plist::Data& png, const uikit::Pixels& expected) {
  Ref<UIImage> image = UIImage::fromPNG(png.data(), png.size());
  if (!image) return testing::AssertionFailure() << "the artwork is not a PNG";
  if (image->pixelWidth() != expected.width || image->pixelHeight() != expected.height) {
    return testing::AssertionFailure()
           << "the artwork is " << image->pixelWidth() << "x" << image->pixelHeight()
           << ", expected " << expected.width << "x" << expected.height;
  }
  if (image->pixels() != expected) return testing::AssertionFailure() << "other pixels";
  return testing::AssertionSuccess();
}

testing::AssertionResult isArtworkOf(const plist::Data& png, const hosts::TrackInfo& track) {
  Ref<UIImage> image = UIImage::fromPNG(png.data(), png.size());
  if (!image) return testing::AssertionFailure() << "the artwork is not a PNG";
  // The expected picture is drawn at the PNG's own size, so this form accepts any size; the one
  // with points checks that too.
  return hasPixels(png, hosts::trackArtworkPixels(track, image->pixelWidth(), image->pixelHeight()))
         << " (the picture of " << track.title << " / " << track.artist << ")";
}

}  // namespace adapter_test

namespace adapter_test {

testing::AssertionResult isArtworkOf(const plist::Data& png, const hosts::TrackInfo& track,
                                     double points) {
  // At a screen scale of 2, 100 points make a side of 200 pixels; lround takes a fractional
  // product to the nearest pixel.
  auto side = static_cast<uint32_t>(std::lround(points * hosts::screenScale()));
  return hasPixels(png, hosts::trackArtworkPixels(track, side, side))
         << " (the picture of " << track.title << " / " << track.artist << " at " << points
         << " points)";
}

}  // namespace adapter_test
