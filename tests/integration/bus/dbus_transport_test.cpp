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

namespace bustest {
namespace {

std::unique_ptr<bus::Transport> connect() {
  return bus::Transport::makeDBus(testsupport::BusEnvironment::bus().address());
}

TEST(DBusCalls, CallsOfManyThreadsToAnotherConnectionEachGetTheirOwnReply) {
  auto callers = connect(), callee = connect();
  callFromManyThreads(*callers, *callee);
}

// A handler that calls, on the delivery thread, still gets its reply: the
// call reads the connection itself.
TEST(DBusCalls, AHandlerThatCallsGetsItsReply) {
  auto app = connect(), callee = connect();
  bus::Subscription serving = serve(*callee);
  Recorder answers;
  bus::Subscription trigger =
      app->subscribe(bus::Kind::Darwin, "trigger", [&](const bus::Message&) {
        std::optional<bus::Message> reply = app->call(request("svc.reply.h", 5), "svc.reply.h", 5s);
        if (reply) answers.add(*reply);
      });
  app->post(darwin("trigger"));
  ASSERT_TRUE(answers.waitFor(1, 10s)) << "the call from the handler went unanswered";
  EXPECT_EQ(answers.messages()[0].userInfo.at("n"), plist::Value(int64_t{5}));
  trigger.reset();
  serving.reset();
}

}  // namespace
}  // namespace bustest
