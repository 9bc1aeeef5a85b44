// The private D-Bus session bus for integration tests and benchmarks, under
// the name the tests use (see support/process/private_bus.h).
//
// For a whole test program, register it as a GoogleTest environment:
//   static auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);
#pragma once

#include "support/process/private_bus.h"

namespace testsupport {

using PrivateBus = process::PrivateBus;

}  // namespace testsupport
