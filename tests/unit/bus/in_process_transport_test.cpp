// The in-process transport keeps the transport's promises.
#include "tests/unit/bus/transport_contract.h"

namespace bustest {

INSTANTIATE_TEST_SUITE_P(InProcess, ATransport,
                         ::testing::Values(TransportCase{
                             "InProcess", [] { return bus::Transport::makeInProcess(); }}),
                         transportCaseName);

TEST(TheSharedTransport, IsInProcessWithoutABusAddress) {
  // This program runs without DBUS_SESSION_BUS_ADDRESS (see CMakeLists.txt),
  // so its posts reach its own subscribers without any daemon.
  ASSERT_EQ(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  Recorder got;
  auto& t = bus::Transport::shared();
  EXPECT_EQ(&t, &bus::Transport::shared());
  bus::Subscription s = t.subscribe(bus::Kind::Darwin, "shared.name", got.handler());
  t.post(darwin("shared.name"));
  EXPECT_TRUE(got.waitFor(1));
  s.reset();
}

}  // namespace bustest
