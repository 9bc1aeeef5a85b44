/*
 * Compares a received message with a track field by field, from the app to the picture, and stops
 * at the first difference, so that the failure names one cause after both tracks.
 */
#include "tests/adapters/support/track_checks.h"

#include "tests/adapters/support/app_process.h"

namespace adapter_test {

testing::AssertionResult isNextTrack(const NextTrack& m, const std::string& app,
                                     const hosts::TrackInfo& track, Skipable skipable,
                                     std::optional<double> points) {
  auto failure = [&] {
    return testing::AssertionFailure()
           << describe(m) << " is not " << track.title << " / " << track.artist << ": ";
  };
  // An absent app is unequal to any string, so it fails here too.
  if (m.app != app) return failure() << "it came from " << m.app.value_or("no app");
  if (!m.hasMetadata) return failure() << "it is the empty send";
  if (m.title != track.title || m.subtitle != track.artist) return failure() << "other text";
  auto entry = m.metadata.find("skipable");
  if (skipable == Skipable::kAbsent && entry != m.metadata.end())
    return failure() << "it has \"skipable\", which this adapter never sends";
  // kNo wants an entry that is false; a missing entry fails it, while kAbsent accepts nothing but
  // a missing one.
  if (skipable != Skipable::kAbsent &&
      (entry == m.metadata.end() || entry->second != plist::Value(skipable == Skipable::kYes)))
    return failure() << "\"skipable\" is not " << (skipable == Skipable::kYes ? "true" : "false");
  if (!m.artwork) return failure() << "it has no artwork";
  testing::AssertionResult picture =
      points ? isArtworkOf(*m.artwork, track, *points) : isArtworkOf(*m.artwork, track);
  if (!picture) return failure() << picture.message();
  return testing::AssertionSuccess();
}

}  // namespace adapter_test
