// The D-Bus transport keeps the transport's promises, over a private bus.
#include "tests/support/bus_environment.h"
#include "tests/unit/bus/transport_contract.h"

namespace bustest {

static auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

INSTANTIATE_TEST_SUITE_P(
    DBus, ATransport,
    ::testing::Values(TransportCase{
        "DBus",
        [] { return bus::Transport::makeDBus(testsupport::BusEnvironment::bus().address()); }}),
    transportCaseName);

}  // namespace bustest
