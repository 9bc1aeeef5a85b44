// Whether a next-track message is the one a track should bring: its app,
// title, subtitle, "skipable" entry as the adapter states it, and the
// track's own picture as artwork.
//
//   EXPECT_TRUE(adapter_test::isNextTrack(got[0], kApp, kB, adapter_test::Skipable::kYes));
//   EXPECT_TRUE(adapter_test::isNextTrack(got[0], kApp, kB, adapter_test::Skipable::kAbsent, 100));
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hosts/kit/host_app.h"
#include "tests/adapters/support/receiver.h"

namespace adapter_test {

// The "skipable" entry an adapter sends: none, true, or false.
enum class Skipable { kAbsent, kYes, kNo };

// With `points`, the picture must also be that many points wide (at the main
// screen's scale).
testing::AssertionResult isNextTrack(const NextTrack& message, const std::string& app,
                                     const hosts::TrackInfo& track, Skipable skipable,
                                     std::optional<double> points = std::nullopt);

}  // namespace adapter_test
