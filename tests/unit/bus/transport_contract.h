// What every transport promises, as one suite run on each implementation:
//
//   INSTANTIATE_TEST_SUITE_P(InProcess, ATransport, ::testing::Values(makeInProcessCase()),
//                            transportCaseName);
//
// Included by exactly one source file of a test program.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "bus/message_check.h"
#include "bus/transport.h"
#include "bus/user_info_reader.h"
#include "tests/unit/bus/recorder.h"

namespace bustest {

using namespace std::chrono_literals;

// The suite's parameter. SetUp calls `make` once for each test, so a test starts with no
// subscription or message left over from the one before.
struct TransportCase {
  std::string name;                                       // shown in test names
  std::function<std::unique_ptr<bus::Transport>()> make;  // a fresh transport
};

// gtest finds this through the parameter's namespace when it prints a case. Without it a failure
// would show the struct's raw bytes.
inline void PrintTo(const TransportCase& c, std::ostream* os) {
  *os << c.name;
}

// The result becomes part of a test's name, so each case needs a name of its own made of letters,
// digits and underscores; gtest rejects duplicates and other characters.
inline std::string transportCaseName(const ::testing::TestParamInfo<TransportCase>& info) {
  return info.param.name;
}

// Object and user info stay empty, which is how a Darwin message arrives. The result can therefore
// be posted and also serve as the expected value in a comparison.
inline bus::Message darwin(std::string name) {
  return {bus::Kind::Darwin, std::move(name), "", {}};
}

inline bus::Message distributed(std::string name, plist::Dict info = {}, std::string object = "") {
  return {bus::Kind::Distributed, std::move(name), std::move(object), std::move(info)};
}

// The transport lives from SetUp to TearDown, longer than the locals of a test body. Tests declare
// a Recorder before the subscription that feeds it: locals die in reverse order, so even when an
// ASSERT returns early the subscription ends before its recorder goes.
class ATransport : public ::testing::TestWithParam<TransportCase> {
 protected:
  void SetUp() override { transport_ = GetParam().make(); }
  void TearDown() override { transport_.reset(); }
  bus::Transport& t() { return *transport_; }

  // Returns once every message this process posted before the call has been
  // delivered: delivery keeps posting order, so a last message marks it.
  void fence() {
    // The fence uses a Darwin subscription of its own under a name not used before in this test
    // ("fence.0", then "fence.1"). A subscriber to every Darwin name gets the fence message as
    // well and has to filter it out; subscribers to distributed messages do not see it.
    Recorder seen;
    std::string name = "fence." + std::to_string(fences_++);
    bus::Subscription s = t().subscribe(bus::Kind::Darwin, name, seen.handler());
    t().post(darwin(name));
    // A failed ASSERT returns from fence() only. The calling test carries on, already marked as
    // failed.
    ASSERT_TRUE(seen.waitFor(1)) << "the fence did not arrive";
    s.reset();
  }

  std::unique_ptr<bus::Transport> transport_;
  int fences_ = 0;
};

TEST_P(ATransport, DeliversMessagesInPostingOrder) {
  Recorder got;
  bus::Subscription s = t().subscribe(bus::Kind::Distributed, "order", got.handler());
  // Each message carries its posting position, so a swap, a loss or a duplicate shows up as a
  // wrong number at some index below.
  for (int64_t i = 0; i < 200; ++i) t().post(distributed("order", {{"i", plist::Value(i)}}));
  ASSERT_TRUE(got.waitFor(200));
  auto messages = got.messages();
  for (int64_t i = 0; i < 200; ++i) {
    EXPECT_EQ(messages[i].userInfo.at("i"), plist::Value(i)) << "position " << i;
  }
  s.reset();
}

// A message must match in both kind and name. The name "a" is posted under both kinds, so a
// transport that compared names alone would hand the first subscriber "N:a" as well.
TEST_P(ATransport, DeliversEachMessageToTheSubscribersOfItsKindAndName) {
  struct Subscriber {
    bus::Kind kind;
    std::optional<std::string> name;  // nullopt: every name
    std::vector<std::string>
        expected;  // what it receives, in order ("D:" Darwin, "N:" distributed)
  };
  Subscriber subscribers[] = {
      {bus::Kind::Darwin, "a", {"D:a", "D:a"}},
      {bus::Kind::Distributed, "a", {"N:a"}},
      {bus::Kind::Darwin, std::nullopt, {"D:a", "D:b", "D:a"}},
      {bus::Kind::Distributed, std::nullopt, {"N:b", "N:a", "N:c"}},
      {bus::Kind::Distributed, "c", {"N:c"}},
      {bus::Kind::Darwin, "nobody.posts.this", {}},
  };
  std::vector<bus::Message> posts = {darwin("a"),      distributed("b"), darwin("b"),
                                     distributed("a"), darwin("a"),      distributed("c")};
  // Sized once and never grown, because the handlers record into these elements and a reallocation
  // would move them.
  std::vector<Recorder> recorders(std::size(subscribers));
  std::vector<bus::Subscription> ids;
  for (size_t i = 0; i < std::size(subscribers); ++i) {
    ids.push_back(t().subscribe(subscribers[i].kind, subscribers[i].name, recorders[i].handler()));
  }
  for (const auto& p : posts) t().post(p);
  // One subscriber expects nothing at all, so there is no count to wait for. After the fence,
  // anything that was going to arrive has arrived, and the lists can be compared exactly.
  fence();
  for (size_t i = 0; i < std::size(subscribers); ++i) {
    SCOPED_TRACE("subscriber " + std::to_string(i));
    std::vector<std::string> got;
    for (const auto& m : recorders[i].messages()) {
      // The subscriber to every Darwin name records D:a, D:b, D:a and then the fence's own
      // message, which is not part of the table.
      if (m.name.starts_with("fence.")) continue;
      got.push_back((m.kind == bus::Kind::Darwin ? "D:" : "N:") + m.name);
    }
    EXPECT_EQ(got, subscribers[i].expected);
  }
  ids.clear();
}

TEST_P(ATransport, ReceivesAPostMadeRightAfterSubscribing) {
  // A caller observes a fresh reply name and posts at once; the reply to
  // that post must not be missed. Each round uses a new name.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string name = "fresh." + std::to_string(round);
    Recorder got;
    bus::Subscription s = t().subscribe(bus::Kind::Distributed, name, got.handler());
    t().post(distributed(name, {{"round", plist::Value(int64_t{round})}}));
    // Waiting inside the round, before the next name is used, means a missed message fails here
    // with its round number in the trace.
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_EQ(got.messages()[0].userInfo.at("round"), plist::Value(int64_t{round}));
    s.reset();
  }
}

// The names hold characters that have a meaning in a match rule, such as quotes, commas, equals
// signs and backslashes, as well as text outside ASCII.
TEST_P(ATransport, MatchesNamesOfAnyCharacters) {
  // Names travel inside the bus daemon's match rules too; each subscriber
  // gets exactly the posts of its own name.
  const std::string kNames[] = {
      "it's",
      "back\\slash\\",
      "quote'at'ends'",
      "commas,and=equals,arg0='x'",
      "ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:-reply-E621E1F8",
      "Sigur Rós ☃",
      "",
  };
  std::vector<Recorder> recorders(std::size(kNames));
  std::vector<bus::Subscription> ids;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    ids.push_back(t().subscribe(bus::Kind::Distributed, kNames[i], recorders[i].handler()));
  }
  for (const auto& name : kNames) t().post(distributed(name));
  fence();
  for (size_t i = 0; i < std::size(kNames); ++i) {
    SCOPED_TRACE(kNames[i]);
    // Comparing with a list of exactly one name catches a lost post as well as one that leaked in
    // from another name.
    EXPECT_EQ(recorders[i].names(), std::vector<std::string>{kNames[i]});
  }
  ids.clear();
}

// The user info mixes a string, a nested dictionary and array, a boolean, a fraction, a date and
// raw bytes. Comparing whole messages means that a value which changes its type on the way fails,
// not just one that gets lost.
TEST_P(ATransport, CarriesTheObjectAndUserInfoOfADistributedMessage) {
  Recorder got;
  bus::Subscription s = t().subscribe(bus::Kind::Distributed, "full", got.handler());
  bus::Message sent = distributed(
      "full",
      {{"title", plist::Value("Song")},
       {"nested", plist::Value(plist::Dict{
                      {"list", plist::Value(plist::Array{plist::Value(true), plist::Value(2.5),
                                                         plist::Value(plist::Date{1.0})})}})},
       {"artwork", plist::Value(plist::Data{0, 1, 2, 255})}},
      "sender");
  t().post(sent);
  ASSERT_TRUE(got.waitFor(1));
  EXPECT_EQ(got.messages()[0], sent);
  s.reset();
}

TEST_P(ATransport, HandsTheSameUserInfoToSubscribersThatReadItThemselves) {
  // The first reads what it got as it stands, the second gets it decoded.
  Recorder read;
  // With UserInfoForm::Received a transport may pass the message on undecoded: `received` is then
  // set and `userInfo` is empty. A transport with nothing to decode leaves `received` unset and
  // fills `userInfo`, so the handler has to cope with both.
  bus::Subscription reader = t().subscribe(
      bus::Kind::Distributed, "read",
      [&](const bus::Message& m) {
        // The handler gets a const message, so the decoded user info goes into a copy. Decoding
        // has to read `m.received`, not the copy's, since copying drops it.
        bus::Message copy = m;
        if (m.received) {
          EXPECT_TRUE(m.userInfo.empty());
          // A failed read may leave some entries behind. Clearing them makes the recorded message
          // differ plainly from the one sent.
          if (!bus::readUserInfo(m.received, copy.userInfo)) copy.userInfo.clear();
        }
        read.add(copy);
      },
      bus::UserInfoForm::Received);
  Recorder decoded;
  // Same kind and name as the reader, but in the default form: one post must serve both forms at
  // once.
  bus::Subscription plain = t().subscribe(bus::Kind::Distributed, "read", decoded.handler());
  bus::Message sent = distributed(
      "read",
      {{"title", plist::Value("Song")},
       {"list", plist::Value(plist::Array{plist::Value(int64_t{-3}), plist::Value(plist::Dict{})})},
       {"artwork", plist::Value(plist::Data{0, 255})}},
      "sender");
  t().post(sent);
  ASSERT_TRUE(read.waitFor(1));
  ASSERT_TRUE(decoded.waitFor(1));
  EXPECT_EQ(read.messages()[0], sent);
  EXPECT_EQ(decoded.messages()[0], sent);
  EXPECT_FALSE(decoded.messages()[0].received) << "a copy keeps no signal";
  reader.reset();
  plain.reset();
}

TEST_P(ATransport, DropsTheObjectAndUserInfoOfADarwinMessage) {
  // A Darwin notification carries its name only.
  Recorder got;
  bus::Subscription s = t().subscribe(bus::Kind::Darwin, "bare", got.handler());
  // Posted with an object and an entry on purpose. What arrives must equal a message built from
  // the name alone.
  t().post({bus::Kind::Darwin, "bare", "object", {{"k", plist::Value("v")}}});
  ASSERT_TRUE(got.waitFor(1));
  EXPECT_EQ(got.messages()[0], darwin("bare"));
  s.reset();
}

// The first post proves that the subscription worked, so the silence after reset() means
// something. The fence gives the second post time to arrive by mistake before the count is read.
TEST_P(ATransport, StopsDeliveringOnceUnsubscribed) {
  Recorder got;
  bus::Subscription s = t().subscribe(bus::Kind::Darwin, "stop", got.handler());
  t().post(darwin("stop"));
  ASSERT_TRUE(got.waitFor(1));
  s.reset();
  t().post(darwin("stop"));
  fence();
  EXPECT_EQ(got.size(), 1u);
  s.reset();  // a second time is harmless
}

TEST_P(ATransport, EndsASubscriptionWhenItsLastHandleGoes) {
  Recorder got;
  {
    bus::Subscription first = t().subscribe(bus::Kind::Darwin, "scoped", got.handler());
    // Moving hands the subscription over and leaves `first` empty. If reset() on the empty handle
    // still ended it, the post below would go missing.
    bus::Subscription moved = std::move(first);
    first.reset();  // moved from: ends nothing
    t().post(darwin("scoped"));
    ASSERT_TRUE(got.waitFor(1)) << "a moved subscription was ended by its old handle";
  }
  // `moved` was destroyed at the end of the block, without a reset(), and that alone must have
  // ended the subscription. The count stays at 1.
  t().post(darwin("scoped"));
  fence();
  EXPECT_EQ(got.size(), 1u) << "the subscription outlived its handle";
}

// Two subscriptions share one name. Ending the first must not switch the name off for the second,
// and after both have gone the name must be usable afresh.
TEST_P(ATransport, KeepsOtherSubscribersOfTheNameWhenOneLeaves) {
  Recorder first, second;
  bus::Subscription a = t().subscribe(bus::Kind::Distributed, "shared", first.handler());
  bus::Subscription b = t().subscribe(bus::Kind::Distributed, "shared", second.handler());
  a.reset();
  t().post(distributed("shared"));
  ASSERT_TRUE(second.waitFor(1));
  fence();
  EXPECT_EQ(first.size(), 0u);
  b.reset();
  // A new first subscriber of the name gets it again.
  Recorder third;
  // The number of subscribers to "shared" has gone from two to one to none. This one makes the
  // transport take up a name it had fully let go.
  bus::Subscription c = t().subscribe(bus::Kind::Distributed, "shared", third.handler());
  t().post(distributed("shared"));
  EXPECT_TRUE(third.waitFor(1));
  c.reset();
}

// Once reset() has returned, the handler is not running and will not run again, so a caller may
// destroy whatever the handler refers to. The test holds a handler open and watches a reset() on
// another thread.
TEST_P(ATransport, UnsubscribeWaitsForTheRunningHandler) {
  std::latch entered(1);
  std::atomic<bool> release{false};
  std::atomic<bool> handlerDone{false};
  std::atomic<int> calls{0};
  bus::Subscription s = t().subscribe(bus::Kind::Darwin, "slow", [&](const bus::Message&) {
    calls++;
    entered.count_down();
    // The bound lets the handler end even if `release` is never set, so a broken transport fails
    // the test and does not hang it.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!release && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    handlerDone = true;
  });
  // Two posts: the first keeps the handler busy, the second is still pending when the subscription
  // is removed and must then be dropped.
  t().post(darwin("slow"));
  t().post(darwin("slow"));
  // Without this wait, reset() could remove the subscription before the first message reached the
  // handler, and there would be nothing to wait for.
  entered.wait();
  std::atomic<bool> returned{false};
  // A plain bool is enough: `other` writes it before it ends, and it is read only after join().
  bool doneWhenReturned = false;
  std::thread other([&] {
    s.reset();
    doneWhenReturned = handlerDone;
    returned = true;
  });
  // Gives a reset() that does not wait the time to return and be caught. On a slow machine the
  // pause may prove less, but it cannot make a correct transport fail.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned) << "unsubscribe returned while the handler ran";
  release = true;
  other.join();
  EXPECT_TRUE(doneWhenReturned) << "unsubscribe returned before the handler ended";
  fence();
  EXPECT_EQ(calls, 1) << "the second message reached a removed subscription";
}

TEST_P(ATransport, LetsAHandlerUnsubscribeItself) {
  std::atomic<int> calls{0};
  bus::Subscription s;
  // Set only after the assignment to `s` is complete. The handler resets `s` from the delivering
  // thread, so it must not touch the handle while this thread is still writing it.
  std::atomic<bool> ready{false};
  s = t().subscribe(bus::Kind::Darwin, "once", [&](const bus::Message&) {
    while (!ready) std::this_thread::yield();
    calls++;
    // Waiting for the running handler, as a reset() from another thread does, would here mean
    // waiting for itself for ever.
    s.reset();  // returns at once: it is this handler
  });
  ready = true;
  for (int i = 0; i < 3; ++i) t().post(darwin("once"));
  fence();
  EXPECT_EQ(calls, 1);
}

TEST_P(ATransport, ReleasesAHandlerOnceUnsubscribed) {
  // The handler's captured copy keeps the int alive once the test drops its own pointer, so the
  // weak pointer expires exactly when the transport destroys the handler.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> weak = token;
  bus::Subscription outside =
      t().subscribe(bus::Kind::Darwin, "r1", [token](const bus::Message&) {});
  token.reset();
  outside.reset();
  EXPECT_TRUE(weak.expired()) << "the handler outlived unsubscribe";

  auto token2 = std::make_shared<int>(0);
  std::weak_ptr<int> weak2 = token2;
  bus::Subscription inside;
  // A handler that ends its own subscription is still running at that moment and cannot be
  // destroyed yet. It has to be released after it returns, by the time the fence's message is
  // delivered.
  inside = t().subscribe(bus::Kind::Darwin, "r2",
                         [token2, &inside](const bus::Message&) { inside.reset(); });
  token2.reset();
  t().post(darwin("r2"));
  fence();
  EXPECT_TRUE(weak2.expired()) << "a handler that unsubscribed itself was kept";
}

TEST_P(ATransport, LetsAHandlerPostSubscribeAndUnsubscribe) {
  Recorder pongs, later;
  bus::Subscription laterId;
  bus::Subscription pongId = t().subscribe(bus::Kind::Distributed, "pong", pongs.handler());
  bus::Subscription pingId =
      t().subscribe(bus::Kind::Distributed, "ping", [&](const bus::Message& m) {
        // Everything here runs inside a delivery. A transport that held a lock while calling
        // handlers, and took the same lock in subscribe, reset or post, would block here.
        laterId = t().subscribe(bus::Kind::Darwin, "later", later.handler());
        pongId.reset();
        pongId = t().subscribe(bus::Kind::Distributed, "pong", pongs.handler());
        t().post(distributed("pong", m.userInfo));
      });
  t().post(distributed("ping", {{"n", plist::Value(int64_t{7})}}));
  ASSERT_TRUE(pongs.waitFor(1));
  EXPECT_EQ(pongs.messages()[0].userInfo.at("n"), plist::Value(int64_t{7}));
  // The handler assigned `laterId` before it posted the pong, so once the pong has arrived this
  // subscription is already in place.
  t().post(darwin("later"));
  EXPECT_TRUE(later.waitFor(1)) << "a subscription made by a handler did not work";
  // Ended first, because its handler writes the other two handles. Once this returns, the handler
  // no longer runs and they can be reset without a race.
  pingId.reset();
  pongId.reset();
  laterId.reset();
}

TEST_P(ATransport, GoesOnDeliveringAfterAHandlerThrows) {
  Recorder got;
  bus::Subscription bad = t().subscribe(bus::Kind::Darwin, "throws", [](const bus::Message&) {
    throw std::runtime_error("handler failure (expected by the test)");
  });
  bus::Subscription good = t().subscribe(bus::Kind::Darwin, "throws", got.handler());
  // The first message shows that another subscriber still gets a message on which one handler
  // threw; the second shows that later messages still come through.
  t().post(darwin("throws"));
  t().post(darwin("throws"));
  EXPECT_TRUE(got.waitFor(2)) << "a throwing handler stopped delivery";
  bad.reset();
  good.reset();
}

TEST_P(ATransport, RefusesWhatTheBusCannotCarryAndGoesOn) {
  plist::Value deep("leaf");
  // Wraps the leaf in 40 arrays, one inside the other, and the user info dictionary adds a level
  // around them.
  for (int i = 0; i < 40; ++i) deep = plist::Value(plist::Array{deep});
  struct Case {
    const char* name;  // what is wrong
    bus::Message message;
  };
  // Each row is wrong in one respect. The NUL row passes its length, 3, because a plain literal
  // would end at the NUL. The title row holds 70 << 20 = 73,400,320 bytes, above D-Bus's array
  // limit of 67,108,864. The data row fills kMaxMessageBytes by itself, so name and key push the
  // message past it.
  const Case kCases[] = {
      {"NUL in a value", distributed("refuse", {{"k", plist::Value(std::string("a\0b", 3))}})},
      {"invalid UTF-8 in a key", distributed("refuse", {{"\xff", plist::Value("v")}})},
      {"invalid UTF-8 in the object", distributed("refuse", {}, "\xc3")},
      {"nested too deeply", distributed("refuse", {{"deep", deep}})},
      // Larger than a D-Bus array may be: the daemon would close the connection.
      {"a 70 MB title",
       distributed("refuse", {{"title", plist::Value(std::string(70u << 20, 't'))}})},
      {"data beyond the limit",
       distributed("refuse", {{"artwork", plist::Value(plist::Data(bus::kMaxMessageBytes, 1))}})},
  };
  Recorder got;
  bus::Subscription s = t().subscribe(bus::Kind::Distributed, "refuse", got.handler());
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Refusal is silent for the poster: an exception from post() would fail the test here, and the
    // next row is posted on the same transport.
    t().post(row.message);
  }
  t().post(distributed("refuse", {{"fine", plist::Value(true)}}));
  ASSERT_TRUE(got.waitFor(1));
  // The good message was posted last, so the refused ones should have shown up before it. The
  // fence also covers anything delivered after it.
  fence();
  ASSERT_EQ(got.size(), 1u) << "a refused message was delivered";
  EXPECT_EQ(got.messages()[0].userInfo.at("fine"), plist::Value(true));
  s.reset();
}

// Order is promised for each posting thread, not between threads: messages of different threads
// may interleave in any way.
TEST_P(ATransport, KeepsEachPostingThreadsOrder) {
  constexpr int kThreads = 8, kEach = 200;
  Recorder got;
  bus::Subscription s = t().subscribe(bus::Kind::Distributed, "many", got.handler());
  std::vector<std::thread> threads;
  for (int64_t th = 0; th < kThreads; ++th) {
    threads.emplace_back([&, th] {
      for (int64_t i = 0; i < kEach; ++i) {
        t().post(distributed("many", {{"t", plist::Value(th)}, {"i", plist::Value(i)}}));
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(got.waitFor(kThreads * kEach, 30s));
  // next[th] is the index expected next from thread `th`. Setting it to i + 1 after a mismatch
  // reports a gap once: for 0, 1, 3, 4 only the 3 fails.
  std::vector<int64_t> next(kThreads, 0);
  for (const auto& m : got.messages()) {
    int64_t th = *m.userInfo.at("t").get<int64_t>();
    int64_t i = *m.userInfo.at("i").get<int64_t>();
    EXPECT_EQ(i, next[th]) << "thread " << th;
    next[th] = i + 1;
  }
  s.reset();
}

}  // namespace bustest

namespace bustest {

// A callee on transport `t`: answers each "svc" request with `replies`
// messages named by its "reply" entry, each carrying the request's "n" and
// the reply's position.
inline bus::Subscription serve(bus::Transport& t, int replies = 1) {
  // The handler keeps a reference to `t`, so the transport must outlive the returned subscription.
  // Positions start at 1, so the first reply carries "i" = 1.
  return t.subscribe(bus::Kind::Distributed, "svc", [&t, replies](const bus::Message& m) {
    const std::string* reply = m.userInfo.at("reply").get<std::string>();
    for (int64_t i = 1; i <= replies; ++i) {
      t.post(distributed(*reply, {{"n", m.userInfo.at("n")}, {"i", plist::Value(i)}}));
    }
  });
}

// `reply` must be the same name that is passed to call(), since the callee knows only what the
// message tells it.
inline bus::Message request(const std::string& reply, int64_t n) {
  return distributed("svc", {{"reply", plist::Value(reply)}, {"n", plist::Value(n)}});
}

TEST_P(ATransport, ACallTakesTheFirstReplyOnlyWhileSubscribersOfEveryNameSeeThemAll) {
  bus::Subscription callee = serve(t(), 2);
  Recorder everything;
  bus::Subscription all = t().subscribe(bus::Kind::Distributed, std::nullopt, everything.handler());
  std::optional<bus::Message> reply = t().call(request("svc.reply.1", 7), "svc.reply.1", 10s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->name, "svc.reply.1");
  EXPECT_EQ(reply->userInfo.at("n"), plist::Value(int64_t{7}));
  EXPECT_EQ(reply->userInfo.at("i"), plist::Value(int64_t{1})) << "not the first reply";
  // The request and both replies.
  ASSERT_TRUE(everything.waitFor(3));
  fence();
  // The fence is a Darwin message, so this distributed subscriber does not record it and the list
  // holds the three messages alone.
  EXPECT_EQ(everything.names(), (std::vector<std::string>{"svc", "svc.reply.1", "svc.reply.1"}));
  all.reset();
  callee.reset();
}

TEST_P(ATransport, ACallNobodyAnswersGivesNothingBackOnceItsBoundHasPassed) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t().call(request("svc.reply.none", 1), "svc.reply.none", 200ms));
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower limit catches a call that gives up early, the upper one a call that ignores its
  // bound. It is wide, so that a busy machine does not fail the test.
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 5s);
  // A reply after the bound reaches nobody, and the transport goes on.
  bus::Subscription callee = serve(t());
  t().post(distributed("svc.reply.none"));
  std::optional<bus::Message> reply = t().call(request("svc.reply.2", 2), "svc.reply.2", 10s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->userInfo.at("n"), plist::Value(int64_t{2}));
  callee.reset();
}

// Calls from many threads each get their own reply, and messages that come
// meanwhile for other subscribers reach them in the order they were posted.
inline void callFromManyThreads(bus::Transport& callers, bus::Transport& callee) {
  constexpr int kThreads = 8, kEach = 50, kTicks = 300;
  bus::Subscription serving = serve(callee);
  Recorder ticks;
  bus::Subscription ticking = callers.subscribe(bus::Kind::Distributed, "tick", ticks.handler());
  // A first call answered means the bus has the subscription in force for
  // the callee's posts too, when the two are connections of their own.
  ASSERT_TRUE(callers.call(request("svc.reply.first", 0), "svc.reply.first", 10s));
  std::thread ticker([&] {
    for (int64_t i = 0; i < kTicks; ++i) callee.post(distributed("tick", {{"i", plist::Value(i)}}));
  });
  std::atomic<int> wrong{0}, missing{0};
  std::vector<std::thread> threads;
  for (int th = 0; th < kThreads; ++th) {
    threads.emplace_back([&, th] {
      for (int64_t i = 0; i < kEach; ++i) {
        // Unique over all threads, because `i` stays below 1000: thread 3 at i = 7 uses 3007. A
        // reply handed to the wrong caller therefore carries a number that caller did not send.
        int64_t n = th * 1000 + i;
        std::string name = "svc.reply." + std::to_string(n);
        std::optional<bus::Message> reply = callers.call(request(name, n), name, 10s);
        if (!reply) {
          ++missing;
        } else if (reply->userInfo.at("n") != plist::Value(n)) {
          ++wrong;
        }
      }
    });
  }
  // The threads only count failures, and the checks come after both joins. An ASSERT that returned
  // while a thread was still joinable would end the whole program.
  for (auto& th : threads) th.join();
  ticker.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(wrong, 0);
  ASSERT_TRUE(ticks.waitFor(kTicks, 30s));
  auto got = ticks.messages();
  for (int64_t i = 0; i < kTicks; ++i) {
    ASSERT_EQ(got[i].userInfo.at("i"), plist::Value(i)) << "position " << i;
  }
  ticking.reset();
  serving.reset();
}

TEST_P(ATransport, CallsFromManyThreadsEachGetTheirOwnReplyAndOtherMessagesKeepTheirOrder) {
  callFromManyThreads(t(), t());
}

}  // namespace bustest
