#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "objc/runtime_internal.h"
#include "test_classes.h"

using namespace objc_test;

namespace {

long long identity(id, SEL, long long v) {
  return v;
}
template <int N>
int numbered(id, SEL) {
  return N;
}

// Sends run on several threads while another thread keeps adding methods to
// the same class (which invalidates every lookup cache each time).
TEST(RuntimeConcurrency, SendsStayCorrectWhileMethodsAreAdded) {
  Class cls = ClassBuilder(uniqueName("Busy").c_str(), "NSObject")
                  .method<&identity>("identity:", "q@:q")
                  .build();
  Ref<> obj = make(cls);
  std::atomic<bool> stop{false};
  std::atomic<long long> wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (long long i = 0; !stop.load(); ++i) {
        if (msgSend<long long>(obj, "identity:"_sel, i * 4 + t) != i * 4 + t) ++wrong;
        Ref<> w(obj.get());  // reference counts from several threads
      }
    });
  }
  std::thread adder([&] {
    for (int i = 0; i < 300; ++i) {
      std::string name = "added" + std::to_string(i);
      class_addMethod(cls, sel_registerName(name.c_str()), imp<&numbered<1>>(), "i@:");
      Ref<> other = make(cls);  // allocations in between
    }
    stop = true;
  });
  adder.join();
  for (auto& t : senders) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(msgSend<int>(obj, sel_registerName("added299")), 1);
}

// A class's cache grows, and the old ones are freed, while other threads
// keep sending to the class; threads start and end meanwhile. Freed memory
// read by a probe would show under the address sanitizer.
TEST(RuntimeConcurrency, CachesGrowAndAreFreedUnderSendingThreads) {
  Class cls = ClassBuilder(uniqueName("Growing").c_str(), "NSObject")
                  .method<&identity>("identity:", "q@:q")
                  .build();
  Ref<> obj = make(cls);
  const size_t freedBefore = objc::cachesFreed();
  std::atomic<bool> stop{false};
  std::atomic<long long> wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&, t] {
      for (long long i = 0; !stop.load(); ++i) {
        if (msgSend<long long>(obj, "identity:"_sel, i * 4 + t) != i * 4 + t) ++wrong;
      }
    });
  }
  std::vector<SEL> asked;
  for (int i = 0; i < 400; ++i) {
    asked.push_back(sel_registerName(("growing" + std::to_string(i)).c_str()));
    // Misses fill the cache as hits do.
    if (class_respondsToSelector(cls, asked.back())) ++wrong;
    if (i % 50 == 0) {
      std::thread brief([&] { wrong += msgSend<long long>(obj, "identity:"_sel, 3LL) != 3; });
      brief.join();
    }
  }
  stop = true;
  for (auto& t : senders) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(objc::cacheCapacity(cls), 2 * asked.size());
  if (objc::cachesFreed() == freedBefore) {
    GTEST_SKIP() << "membarrier is not available here: replaced caches are kept";
  }
  // Every miss is still remembered as one.
  for (SEL sel : asked) EXPECT_FALSE(class_respondsToSelector(cls, sel));
}

TEST(RuntimeConcurrency, WeakLoadsRaceSafelyWithTheLastRelease) {
  Class cls = plainClass("Racer");
  for (int round = 0; round < 200; ++round) {
    Ref<> obj = make(cls);
    Weak<> weak(obj.get());
    std::thread loader([&] {
      for (int i = 0; i < 50; ++i) {
        Ref<> got = weak.lock();
        if (got) {
          EXPECT_EQ(object_getClass(got), cls);
        }
      }
    });
    obj = nil;
    loader.join();
    EXPECT_FALSE(weak.lock());
  }
}

}  // namespace
