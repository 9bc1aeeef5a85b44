// A GoogleTest environment that starts a private bus before the first test
// of the program and stops it after the last:
//
//   static auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);
//
// Tests reach the bus through DBUS_SESSION_BUS_ADDRESS or BusEnvironment::bus().
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/private_bus.h"

namespace testsupport {

class BusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override { bus_.reset(); }
  // The running bus; only between SetUp and TearDown.
  static PrivateBus& bus();

 private:
  std::unique_ptr<PrivateBus> bus_;  // made in SetUp
};

}  // namespace testsupport
