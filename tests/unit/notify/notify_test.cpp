/*
 * Exercises registering, posting and cancelling through the notify functions, with handlers on the
 * main queue, a global queue and a serial queue. Main-queue handlers run only while the test
 * thread drains that queue, so a test posts and then calls mainQueueFence or
 * dispatch_main_run_until before it looks at what was recorded. The fence also makes absence
 * testable: a handler that has not run by then was not going to run for the earlier posts. Most
 * names come from uniqueName, which keeps the posts of one test away from the registrations of
 * another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"
#include "fence.h"
#include "notify/name_router.h"
#include "notify/notify.h"

using namespace std::chrono_literals;
using notify_test::mainQueueFence;
using notify_test::uniqueName;

namespace {

// An upper bound for waits that end as soon as their condition holds, so a passing run does not
// spend it.
constexpr auto kDeadline = 10s;

// A registration on the main queue that records the tokens it was handed.
struct Recorder {
  // Has no lock, so the queue must run one handler at a time and the test must read it from that
  // queue's thread or after a fence.
  std::vector<int> seen;
  int token = NOTIFY_TOKEN_INVALID;
  uint32_t status;
  // The handler captures this, so a Recorder must stay at its address until its token is
  // cancelled, which is left to the test. The block is passed as a raw pointer from a temporary,
  // so the registration has to keep a reference of its own.
  explicit Recorder(const std::string& name, dispatch_queue_s* queue = dispatch_get_main_queue()) {
    status =
        notify_register_dispatch(name.c_str(), &token, queue,
                                 makeBlock<void(int)>([this](int t) { seen.push_back(t); }).get());
  }
};

TEST(Notify, TokensAreNewForEachRegistrationAndOnlyIncrease) {
  std::string name = uniqueName("tokens");
  std::vector<int> tokens;
  for (int i = 0; i < 5; ++i) {
    int token = NOTIFY_TOKEN_INVALID;
    ASSERT_EQ(notify_register_dispatch(name.c_str(), &token, dispatch_get_main_queue(),
                                       std::function<void(int)>([](int) {})),
              NOTIFY_STATUS_OK);
    EXPECT_GE(token, 0);
    EXPECT_TRUE(notify_is_valid_token(token));
    if (!tokens.empty()) {
      EXPECT_GT(token, tokens.back());
    }
    tokens.push_back(token);
  }
  // Everything is cancelled before registering again, so that a scheme which reuses freed tokens
  // would show up as a value not above the last one.
  for (int t : tokens) EXPECT_EQ(notify_cancel(t), NOTIFY_STATUS_OK);
  // A token is never handed out again, even after its registration ended.
  int again = NOTIFY_TOKEN_INVALID;
  notify_register_dispatch(name.c_str(), &again, dispatch_get_main_queue(),
                           std::function<void(int)>([](int) {}));
  EXPECT_GT(again, tokens.back());
  notify_cancel(again);
}

// Eight threads register 50 times each. The set drops duplicates, so a size of 400 means that no
// two calls were given the same token.
TEST(Notify, TokensStayUniqueWhenManyThreadsRegister) {
  std::string name = uniqueName("threads");
  std::vector<std::vector<int>> perThread(8);
  std::vector<std::thread> threads;
  for (auto& mine : perThread) {
    // Each thread appends to its own vector, and the outer vector is not resized after this point,
    // so the references stay valid and no lock is needed.
    threads.emplace_back([&name, &mine] {
      for (int i = 0; i < 50; ++i) {
        int token;
        notify_register_dispatch(name.c_str(), &token, dispatch_get_main_queue(),
                                 std::function<void(int)>([](int) {}));
        mine.push_back(token);
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<int> all;
  for (auto& mine : perThread) all.insert(mine.begin(), mine.end());
  EXPECT_EQ(all.size(), 400u);
  for (int t : all) notify_cancel(t);
}

TEST(Notify, BadArgumentsAreRefusedAndWriteNoToken) {
  // The byte 0xFF cannot occur in UTF-8.
  const char kBadUtf8[] = "bad\xff";
  Ref<Block> handler = makeBlock<void(int)>([](int) {});
  struct Case {
    const char* name;
    const char* notification;  // the name registered
    bool tokenPointer;         // pass a token pointer
    dispatch_queue_s* queue;
    Block* handler;
    uint32_t status;
  };
  const Case kCases[] = {
      {"null name", nullptr, true, dispatch_get_main_queue(), handler.get(),
       NOTIFY_STATUS_INVALID_NAME},
      {"name not UTF-8", kBadUtf8, true, dispatch_get_main_queue(), handler.get(),
       NOTIFY_STATUS_INVALID_NAME},
      {"no token pointer", "test.args", false, dispatch_get_main_queue(), handler.get(),
       NOTIFY_STATUS_INVALID_REQUEST},
      {"no queue", "test.args", true, nullptr, handler.get(), NOTIFY_STATUS_INVALID_REQUEST},
      {"no handler", "test.args", true, dispatch_get_main_queue(), nullptr,
       NOTIFY_STATUS_INVALID_REQUEST},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // A marker that a refused call must leave untouched. In the row without a token pointer the
    // function does not get the address, so only the status tells something there.
    int token = 12345;
    EXPECT_EQ(notify_register_dispatch(row.notification, row.tokenPointer ? &token : nullptr,
                                       row.queue, row.handler),
              row.status);
    EXPECT_EQ(token, 12345);
  }
  EXPECT_EQ(notify_post(nullptr), NOTIFY_STATUS_INVALID_NAME);
  EXPECT_EQ(notify_post(kBadUtf8), NOTIFY_STATUS_INVALID_NAME);
}

TEST(Notify, CancelOfAnUnknownOrEndedTokenIsInvalid) {
  int token;
  ASSERT_EQ(
      notify_register_dispatch(uniqueName("cancel").c_str(), &token, dispatch_get_main_queue(),
                               std::function<void(int)>([](int) {})),
      NOTIFY_STATUS_OK);
  struct Case {
    const char* name;
    int token;
    uint32_t status;
  };
  // The order of the rows matters: the first one cancels the live token, and the second finds it
  // already ended.
  const Case kCases[] = {
      {"a live token", token, NOTIFY_STATUS_OK},
      {"the same token again", token, NOTIFY_STATUS_INVALID_TOKEN},
      {"a token never handed out", token + 1000000, NOTIFY_STATUS_INVALID_TOKEN},
      {"the invalid token", NOTIFY_TOKEN_INVALID, NOTIFY_STATUS_INVALID_TOKEN},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(notify_cancel(row.token), row.status);
    // Holds in each row, as the token was either just cancelled or was not valid to begin with.
    EXPECT_FALSE(notify_is_valid_token(row.token));
  }
}

// One post must reach two registrations of the same name on different queues, each handler
// receiving the token of its own registration and running under its own queue's label.
TEST(Notify, AHandlerRunsOnItsQueueWithItsOwnToken) {
  std::string name = uniqueName("queue");
  struct Seen {
    int token = NOTIFY_TOKEN_INVALID;
    std::string label;
    bool main = false;
  };
  // On the main queue.
  Seen onMain;
  int mainToken;
  notify_register_dispatch(name.c_str(), &mainToken, dispatch_get_main_queue(),
                           makeBlock<void(int)>([&](int t) {
                             onMain = {t, dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL),
                                       dispatch_is_main_queue()};
                           }).get());
  // On a serial queue of its own.
  dispatch_queue_t q = dispatch_queue_create("se.example.handlers", DISPATCH_QUEUE_SERIAL);
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  Seen onQueue;
  int queueToken;
  notify_register_dispatch(name.c_str(), &queueToken, q,
                           makeBlock<void(int)>([&](int t) {
                             onQueue = {t, dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL),
                                        dispatch_is_main_queue()};
                             // Signalled after onQueue is written, so the test thread can read it
                             // without a lock once its wait succeeds.
                             dispatch_semaphore_signal(ran);
                           }).get());
  notify_post(name.c_str());
  // This drains the main queue for the first handler; the serial queue runs without it, so the
  // second needs just the semaphore wait.
  ASSERT_TRUE(
      dispatch_main_run_until([&] { return onMain.token != NOTIFY_TOKEN_INVALID; }, kDeadline));
  // The wait returns 0 when signalled and nonzero on timeout.
  ASSERT_EQ(dispatch_semaphore_wait(ran, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)), 0);
  EXPECT_EQ(onMain.token, mainToken);
  EXPECT_EQ(onMain.label, "main-thread");
  EXPECT_TRUE(onMain.main);
  EXPECT_EQ(onQueue.token, queueToken);
  EXPECT_EQ(onQueue.label, "se.example.handlers");
  EXPECT_FALSE(onQueue.main);
  notify_cancel(mainToken);
  notify_cancel(queueToken);
}

TEST(Notify, APostReachesEveryRegistrationOfItsNameOnly) {
  std::string a = uniqueName("a");
  std::string b = uniqueName("b");
  Recorder a1(a), a2(a), b1(b);
  for (int i = 0; i < 3; ++i) {
    notify_post(a.c_str());
    // The fence inside the loop is needed because posts coalesce while a delivery waits: three
    // posts in a row could end in fewer than three calls.
    ASSERT_TRUE(mainQueueFence());
  }
  EXPECT_EQ(a1.seen, std::vector<int>(3, a1.token));
  EXPECT_EQ(a2.seen, std::vector<int>(3, a2.token));
  EXPECT_TRUE(b1.seen.empty());
  for (Recorder* r : {&a1, &a2, &b1}) notify_cancel(r->token);
}

// Both registrations see the first post and one is cancelled before the second, so the counts are
// 2 and 1.
TEST(Notify, CancelEndsThatRegistrationOnly) {
  std::string name = uniqueName("one");
  Recorder kept(name), ended(name);
  notify_post(name.c_str());
  ASSERT_TRUE(mainQueueFence());
  ASSERT_EQ(notify_cancel(ended.token), NOTIFY_STATUS_OK);
  notify_post(name.c_str());
  ASSERT_TRUE(mainQueueFence());
  EXPECT_EQ(kept.seen.size(), 2u);
  EXPECT_EQ(ended.seen.size(), 1u);
  notify_cancel(kept.token);
}

TEST(Notify, ACancelQueuedBehindADeliveryStopsIt) {
  // Posted, delivered to the main queue, but cancelled before the main loop
  // ran it: the handler does not run.
  std::string name = uniqueName("queued");
  Recorder r(name);
  std::atomic<bool> delivered{false};
  int probe;
  // The probe shares the name but runs on a global queue, so it can report that the post arrived
  // while the main queue stands still.
  notify_register_dispatch(name.c_str(), &probe, dispatch_get_global_queue(0, 0),
                           std::function<void(int)>([&](int) { delivered = true; }));
  notify_post(name.c_str());
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!delivered && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(delivered.load());
  // The same delivery has reached r's main-queue item by now, or will be dropped.
  notify_cancel(r.token);
  // Runs the main queue past anything queued for r, so an empty list means that the delivery was
  // dropped, not that it is still waiting.
  ASSERT_TRUE(mainQueueFence());
  EXPECT_TRUE(r.seen.empty());
  notify_cancel(probe);
}

// The cancel inside the handler must return instead of waiting for the running call to end. Of
// three posts the first runs both handlers and the other two reach only the second registration,
// giving 1 and 3.
TEST(Notify, AHandlerMayCancelItsOwnRegistration) {
  std::string name = uniqueName("self");
  int selfToken;
  int selfRuns = 0;
  uint32_t cancelStatus = 99;
  notify_register_dispatch(name.c_str(), &selfToken, dispatch_get_main_queue(),
                           makeBlock<void(int)>([&](int t) {
                             ++selfRuns;
                             cancelStatus = notify_cancel(t);
                           }).get());
  Recorder other(name);
  for (int i = 0; i < 3; ++i) {
    notify_post(name.c_str());
    ASSERT_TRUE(mainQueueFence());
  }
  EXPECT_EQ(selfRuns, 1);
  EXPECT_EQ(cancelStatus, NOTIFY_STATUS_OK);
  EXPECT_FALSE(notify_is_valid_token(selfToken));
  EXPECT_EQ(other.seen.size(), 3u) << "the other registration goes on";
  notify_cancel(other.token);
}

TEST(Notify, OneRegistrationIsNeverRunTwiceAtOnce) {
  // On a concurrent queue one registration still runs one call at a time,
  // and a call starts after the last post.
  std::string name = uniqueName("reentry");
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> posted{0};
  std::atomic<int> latestSeen{0};
  int token;
  notify_register_dispatch(name.c_str(), &token, dispatch_get_global_queue(0, 0),
                           std::function<void(int)>([&](int) {
                             // Posts may coalesce, so the number of calls is not fixed; the test
                             // looks at the newest post count a call has seen. If a call reads 4
                             // and posts 5 to 10 arrive while it sleeps, another call must follow
                             // and read 10.
                             latestSeen.store(posted.load());
                             int now = inside.fetch_add(1) + 1;
                             int m = most.load();
                             // Raises most to now unless it is already as high. A failed exchange
                             // reloads m, so the comparison is made again with the current value.
                             while (now > m && !most.compare_exchange_weak(m, now)) {
                             }
                             // Keeps the call inside long enough for an overlapping one to be
                             // counted.
                             std::this_thread::sleep_for(2ms);
                             inside.fetch_sub(1);
                           }));
  for (int i = 0; i < 10; ++i) {
    // Stored before the post, so a call caused by that post reads at least this count.
    posted.store(i + 1);
    notify_post(name.c_str());
  }
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (latestSeen.load() < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(latestSeen.load(), 10);
  EXPECT_EQ(most.load(), 1);
  notify_cancel(token);
}

TEST(Notify, PostsWhileADeliveryWaitsCoalesceIntoIt) {
  // The main queue does not run while the test posts: however many posts
  // arrive, one delivery waits, and memory stays flat.
  std::string name = uniqueName("flood");
  Recorder r(name);
  constexpr int kPosts = 1000;
  std::atomic<int> arrived{0};
  auto& router = notifications::NameRouter::darwin();
  // Listens at the router itself, below the coalescing, so it counts each post as it arrives.
  uint64_t counter = router.add(name, [&](const bus::Message&) { arrived.fetch_add(1); });
  for (int i = 0; i < kPosts; ++i) notify_post(name.c_str());
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // Sleeps without draining the main queue, so r's first delivery is still waiting when the last
  // post arrives.
  while (arrived.load() < kPosts && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  router.remove(counter);
  ASSERT_EQ(arrived.load(), kPosts);
  ASSERT_TRUE(mainQueueFence());
  // 1000 arrivals have become one call.
  EXPECT_EQ(r.seen.size(), 1u);
  // Once it has run, the next post is delivered again.
  notify_post(name.c_str());
  ASSERT_TRUE(mainQueueFence());
  EXPECT_EQ(r.seen.size(), 2u);
  notify_cancel(r.token);
}

// After the scope the registration holds the remaining reference to the block. No delivery is
// pending, so the cancel must release it before it returns.
TEST(Notify, TheRegistrationKeepsItsHandlerUntilCancelled) {
  Weak<Block> watch;
  int token;
  {
    Ref<Block> h = makeBlock<void(int)>([](int) {});
    watch = Weak<Block>(h);
    notify_register_dispatch(uniqueName("keep").c_str(), &token, dispatch_get_main_queue(),
                             h.get());
  }
  EXPECT_TRUE(watch.lock());
  notify_cancel(token);
  EXPECT_FALSE(watch.lock());
}

TEST(Notify, RegistrationsOfANameShareOneSubscription) {
  auto& router = notifications::NameRouter::darwin();
  // The counts are compared with this one, because other names in the process may have
  // subscriptions of their own.
  const size_t before = router.subscriptionCount();
  std::string name = uniqueName("shared");
  std::vector<int> tokens(3);
  for (int& t : tokens) {
    notify_register_dispatch(name.c_str(), &t, dispatch_get_main_queue(),
                             std::function<void(int)>([](int) {}));
  }
  EXPECT_EQ(router.subscriptionCount(), before + 1);
  notify_cancel(tokens[0]);
  notify_cancel(tokens[1]);
  EXPECT_EQ(router.subscriptionCount(), before + 1) << "one registration is left";
  notify_cancel(tokens[2]);
  EXPECT_EQ(router.subscriptionCount(), before) << "the last one took the subscription with it";
}

}  // namespace
