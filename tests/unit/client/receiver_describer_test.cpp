// The reference receiver's reading of messages: the JSON event of each kind
// of message, well-formed or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "foundation/Foundation.h"
#include "tests/support/temp_dir.h"
#include "tools/ondeck-receiver/receiver.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace {

using nlohmann::json;

// The app name and title seed the generated picture, and the PNG encoding gives the tests real
// bytes whose width and height they chose themselves.
Ref<NSData> artworkPng(uint32_t width, uint32_t height) {
  return UIImagePNGRepresentation(uikit::makeArtwork("Describer|Test", width, height, 1.0));
}

TEST(ReceiverDescriber, DescribesNextTrackMessages) {
  Ref<NSData> png = artworkPng(30, 20);
  // Half of a PNG still holds the signature and the dimensions at its start, so the row built from
  // this can only be refused by looking beyond them.
  std::vector<uint8_t> cut(png->data(), png->data() + png->length() / 2);
  // The same picture, its header saying 8192x8192 (so that only a decoder
  // that reads it in full would find out otherwise).
  std::vector<uint8_t> hugeBytes(png->data(), png->data() + png->length());
  // In a PNG the width starts at byte 16 and the height at byte 20, each four bytes with the
  // highest first. Writing 00 00 20 00 gives 0x2000, which is 8192, on both sides.
  for (size_t at : {16u, 20u}) {
    hugeBytes[at] = 0, hugeBytes[at + 1] = 0, hugeBytes[at + 2] = 0x20, hugeBytes[at + 3] = 0;
  }
  Ref<NSData> huge = NSData::make(std::move(hugeBytes));
  // Wraps the metadata of a row in a message that names the app. An empty list still gives a
  // metadata dictionary, which reads as a "next" event, while the row that leaves the key out
  // altogether expects "none".
  auto message = [](std::vector<std::pair<id, id>> metadata) {
    return NSDictionary::of(
        {{"app"_ns, "com.example"_ns}, {"metadata"_ns, NSDictionary::make(metadata)}});
  };
  struct Case {
    const char* name;
    Ref<> args;
    json expected;
  } const kCases[] = {
      {"title and subtitle",
       message({{"title"_ns, "T"_ns}, {"subtitle"_ns, "S"_ns}}),
       {{"event", "next"}, {"app", "com.example"}, {"title", "T"}, {"subtitle", "S"}}},
      {"skipable yes",
       message({{"skipable"_ns, NSNumber::withBool(true)}}),
       {{"event", "next"}, {"app", "com.example"}, {"skipable", true}}},
      {"an empty track", message({}), {{"event", "next"}, {"app", "com.example"}}},
      {"artwork",
       message({{"artwork"_ns, png}}),
       {{"event", "next"},
        {"app", "com.example"},
        {"artwork", {{"bytes", png->length()}, {"width", 30}, {"height", 20}}}}},
      {"no app",
       NSDictionary::of({{"metadata"_ns, NSDictionary::of({{"title"_ns, "T"_ns}})}}),
       {{"event", "next"}, {"title", "T"}}},
      {"the empty send",
       NSDictionary::of({{"app"_ns, "com.example"_ns}}),
       {{"event", "none"}, {"app", "com.example"}}},
      {"a cut-off PNG",
       message({{"artwork"_ns, NSData::make(std::move(cut))}}),
       {{"event", "error"},
        {"message", "handleIncomingNextTrackMessage:"},
        {"app", "com.example"},
        {"reason", "artwork is not a PNG image"}}},
      {"artwork larger than the receiver decodes",
       message({{"artwork"_ns, huge}}),
       {{"event", "error"},
        {"message", "handleIncomingNextTrackMessage:"},
        {"app", "com.example"},
        {"reason", "artwork of 8192x8192 pixels is larger than 4096x4096"}}},
      {"a subtitle that is data",
       message({{"subtitle"_ns, png}}),
       {{"event", "error"},
        {"message", "handleIncomingNextTrackMessage:"},
        {"app", "com.example"},
        {"reason", "subtitle is not a string"}}},
      {"an array",
       NSArray::of({"x"_ns}),
       {{"event", "error"},
        {"message", "handleIncomingNextTrackMessage:"},
        {"reason", "the message is not a dictionary"}}},
  };
  // With no artwork directory given, the artwork row expects only the byte count and the size, and
  // no "file" key.
  receiver::Describer describer({});
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Whole events are compared, so a key too many fails a row just as a missing one does.
    EXPECT_EQ(json(describer.nextTrack(row.args)), row.expected);
  }
}

TEST(ReceiverDescriber, WritesEachArtworkToAFileOfItsOwn) {
  testsupport::TempDir dir;
  // With a directory set, the artwork part of the event also names the file that was written.
  receiver::Describer describer({.artworkDir = dir.path()});
  std::vector<std::string> files;
  // Two sides make two different pictures, and one describer handles both, so a file name used
  // again would show up.
  for (uint32_t side : {8u, 9u}) {
    Ref<NSData> png = artworkPng(side, side);
    json e = describer.nextTrack(
        NSDictionary::of({{"metadata"_ns, NSDictionary::of({{"artwork"_ns, png}})}}));
    // A missing "file" gives an empty path. Nothing can be read from that, so the comparison of
    // bytes below fails.
    std::string file = e["artwork"].value("file", "");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file must hold the PNG exactly as it was sent, not a picture encoded anew.
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(png->data()), png->length()));
    files.push_back(file);
  }
  EXPECT_NE(files[0], files[1]);
}

// Registration needs no metadata: the app alone makes a complete event, and a nil message becomes
// an error event instead of a crash.
TEST(ReceiverDescriber, DescribesRegisterMessages) {
  struct Case {
    const char* name;
    Ref<> args;
    json expected;
  } const kCases[] = {
      {"an app",
       NSDictionary::of({{"app"_ns, "com.example"_ns}}),
       {{"event", "register"}, {"app", "com.example"}}},
      {"nil",
       nullptr,
       {{"event", "error"},
        {"message", "handleIncomingRegisterMessage:"},
        {"reason", "the message is missing"}}},
  };
  receiver::Describer describer({});
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(json(describer.registration(row.args)), row.expected);
  }
}

}  // namespace
