// The delivery rule of a transport's subscriptions: once the delivery thread
// is named, handlers run on it and nowhere else.
#include "bus/subscription_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SubscriptionTableDeathTest, OnlyTheNamedDeliveryThreadDelivers) {
  bus::SubscriptionTable table;
  std::vector<std::string> got;
  uint64_t id = table.add(bus::Kind::Darwin, "se.quillstone.ondeck.a",
                          [&](const bus::Message& m) { got.push_back(m.name); });
  bus::Message message;
  message.kind = bus::Kind::Darwin;
  message.name = "se.quillstone.ondeck.a";
  table.deliver(message);  // no delivery thread named yet: any thread delivers
  EXPECT_EQ(got, std::vector<std::string>{message.name});

  std::thread([&] { table.setDeliveryThread(std::this_thread::get_id()); }).join();
#ifdef NDEBUG
  GTEST_SKIP() << "release builds check no rule";
#endif
  EXPECT_DEATH(table.deliver(message), "onDeliveryThread");

  table.setDeliveryThread(std::this_thread::get_id());
  table.deliver(message);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_TRUE(table.remove(id));
}

}  // namespace
