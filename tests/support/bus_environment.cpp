/*
 * Starts the private bus in SetUp and hands it to tests through a static accessor, which throws
 * before SetUp and after TearDown.
 */
#include "tests/support/bus_environment.h"

#include <stdexcept>

namespace testsupport {
namespace {
BusEnvironment* current = nullptr;  // the registered environment, set in SetUp
}

void BusEnvironment::SetUp() {
  bus_ = std::make_unique<PrivateBus>();
  current = this;
}

PrivateBus& BusEnvironment::bus() {
  if (!current || !current->bus_) throw std::logic_error("no private bus is running");
  return *current->bus_;
}

}  // namespace testsupport
