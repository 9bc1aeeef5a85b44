// Locks that know their holder, also while a condition variable waits with
// one: the rule "call with the lock held" is only as good as this knowledge.
#include "objc/held_lock.h"

#include <gtest/gtest.h>

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using objc::HeldLock;
using objc::HeldMutex;
using namespace std::chrono_literals;

// A function whose rule is "call with `m` held", checked as the tree checks it.
void needsTheLock(HeldMutex<std::mutex>& m) {
  assert(m.heldHere());
  (void)m;
}

TEST(HeldLock, EachWaitLetsTheHolderGoAndTakesItBack) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds track no holder";
#endif
  using Ready = std::function<bool()>;
  struct Case {
    const char* name;
    std::function<bool(HeldLock&, std::condition_variable&, Ready)> wait;  // whether ready
  };
  const Case kCases[] = {
      {"wait",
       [](HeldLock& l, std::condition_variable& cv, Ready r) {
         l.wait(cv, r);
         return true;
       }},
      {"wait_until",
       [](HeldLock& l, std::condition_variable& cv, Ready r) {
         return l.wait_until(cv, std::chrono::steady_clock::now() + 60s, r);
       }},
      {"wait_for",
       [](HeldLock& l, std::condition_variable& cv, Ready r) { return l.wait_for(cv, 60s, r); }},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    HeldMutex<std::mutex> m;
    std::condition_variable cv;
    bool ready = false;
    bool otherHeldIt = false;
    std::vector<bool> heldWhenAsked;
    HeldLock lock(m);
    EXPECT_TRUE(m.heldHere());
    // Takes the mutex while the waiter waits: it is then the holder.
    std::thread other([&] {
      std::lock_guard taken(m);
      otherHeldIt = m.heldHere();
      ready = true;
      cv.notify_one();
    });
    EXPECT_TRUE(row.wait(lock, cv, [&] {
      heldWhenAsked.push_back(m.heldHere());
      return ready;
    }));
    EXPECT_TRUE(m.heldHere()) << "the holder again once the wait returns";
    other.join();
    EXPECT_TRUE(otherHeldIt) << "the other thread held it during the wait";
    EXPECT_EQ(heldWhenAsked, std::vector<bool>(heldWhenAsked.size(), true))
        << "held whenever the predicate is asked";
    lock.unlock();
    EXPECT_FALSE(m.heldHere());
    lock.lock();
    EXPECT_TRUE(m.heldHere());
  }
}

TEST(HeldLock, AWaitThatTimesOutStillHoldsTheLock) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds track no holder";
#endif
  HeldMutex<std::mutex> m;
  std::condition_variable cv;
  HeldLock lock(m);
  EXPECT_FALSE(lock.wait_for(cv, 1ms, [] { return false; }));
  EXPECT_TRUE(m.heldHere());
  EXPECT_EQ(lock.wait_until(cv, std::chrono::steady_clock::now() + 1ms), std::cv_status::timeout);
  EXPECT_TRUE(m.heldHere());
}

TEST(HeldLockDeathTest, ARuleBrokenStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds check no rule";
#endif
  HeldMutex<std::mutex> m;
  EXPECT_DEATH(needsTheLock(m), "heldHere");
  {
    // Held, by another thread.
    std::promise<void> taken, done;
    std::thread other([&] {
      std::lock_guard elsewhere(m);
      taken.set_value();
      done.get_future().wait();
    });
    taken.get_future().wait();
    EXPECT_DEATH(needsTheLock(m), "heldHere");
    done.set_value();
    other.join();
  }
  HeldLock lock(m);
  needsTheLock(m);
  lock.unlock();
  EXPECT_DEATH(needsTheLock(m), "heldHere");
}

}  // namespace
