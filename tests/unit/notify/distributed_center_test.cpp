/*
 * Posts notifications through the distributed center and checks what its observers receive, and
 * when they stop receiving. Calls go to the center as Objective-C messages through small helpers,
 * and many observers are blocks that write into an Inbox from the thread that delivers. Delivery
 * is asynchronous: a test that expects a notification waits for it, while one that expects none
 * calls fence first and then counts. Observer blocks often refer to state on the test's stack, so
 * they have to be removed before that state goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Foundation.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "notify/name_router.h"
#include "watcher.h"

using namespace std::chrono_literals;
using notify_test::Watcher;

namespace {

// An upper bound, not a delay: a wait ends as soon as its condition holds, and the full ten
// seconds pass only when something did not arrive.
constexpr auto kDeadline = 10s;

NSDistributedNotificationCenter* center() {
  return ns_cast<NSDistributedNotificationCenter>(
      msgSend<Ref<>>(NSDistributedNotificationCenter::cls(), "defaultCenter"_sel).get());
}

// The counter is shared by all base names and fetch_add returns the old value, so the first call
// with "types" gives "test.distributed.types.0" and the next call, whatever its base, ends in 1. A
// fresh name keeps late notifications of one test or row out of the next.
std::string uniqueName(const char* base) {
  static std::atomic<int> n{0};
  return std::string("test.distributed.") + base + "." + std::to_string(n.fetch_add(1));
}

// An exception raised by the center passes through to the caller; the test of refused posts relies
// on this.
void post(id name, id object = nil, id userInfo = nil) {
  msgSend<void>(center(), "postNotificationName:object:userInfo:"_sel, name, object, userInfo);
}

// What an observer received, filled on whatever thread delivers.
struct Inbox {
  // Guards the three vectors below. They grow together in take, so the same index in each
  // describes the same delivery.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Ref<NSNotification>> notes;
  std::vector<std::thread::id> threads;
  std::vector<id> queues;  // NSOperationQueue.currentQueue at delivery

  void take(NSNotification* n) {
    std::lock_guard lock(mutex);
    notes.emplace_back(n);
    threads.push_back(std::this_thread::get_id());
    queues.push_back(NSOperationQueue::current());
    arrived.notify_all();
  }
  // Returns true once at least count notifications are in, including those that came before the
  // call, and false if the deadline passes first. It cannot show that no more will follow; for an
  // exact count, call fence and then size.
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, kDeadline, [&] { return notes.size() >= count; });
  }
  size_t size() {
    std::lock_guard lock(mutex);
    return notes.size();
  }
};

// The block holds the inbox by reference, so the inbox must live until the observer is removed.
// The returned token is what removeObserver needs for that. A nil name, object or queue is passed
// on as it is.
Ref<> observe(id name, id object, id queue, Inbox& inbox) {
  Ref<Block> b = makeBlock<void(id)>([&inbox](id n) { inbox.take(ns_cast<NSNotification>(n)); });
  return msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name, object,
                        queue, b.get());
}

void removeObserver(id o) {
  msgSend<void>(center(), "removeObserver:"_sel, o);
}

// Removes the observer when the scope ends, so that a failed assertion
// leaves no observer pointing at a finished test's state.
struct Removal {
  // Declare a Removal after the Inbox its observer fills. Locals are destroyed in reverse order,
  // so the observer is then removed while the Inbox still exists.
  std::vector<Ref<>> observers;
  ~Removal() {
    for (auto& o : observers) removeObserver(o);
  }
};

// Everything posted before it has been delivered once a later post to
// another observer arrives: the transport delivers in order.
void fence() {
  // Has its own name and Inbox, so it adds nothing to the inbox under test. It covers the delivery
  // thread only: work handed to an NSOperationQueue may still be running afterwards, and tests
  // that use a queue wait for that separately. A failed ASSERT here leaves fence, not the calling
  // test.
  Ref<NSString> name = NSString::make(uniqueName("fence"));
  Inbox inbox;
  Ref<> token = observe(name, nil, nil, inbox);
  post(name);
  ASSERT_TRUE(inbox.waitFor(1));
  removeObserver(token);
}

Ref<NSData> bytes(std::vector<uint8_t> b) {
  return NSData::make(std::move(b));
}

TEST(DistributedCenter, IsASubclassOfTheNotificationCenter) {
  EXPECT_TRUE(msgSend<BOOL>(center(), "isKindOfClass:"_sel, NSNotificationCenter::cls()));
  // The distributed center inherits from the ordinary one but must be a separate instance. The
  // casts bring both pointers to one type for the comparison.
  EXPECT_NE(reinterpret_cast<id>(center()),
            reinterpret_cast<id>(NSNotificationCenter::defaultCenter()));
}

TEST(DistributedCenter, UserInfosArriveEqualAndImmutable) {
  // 789.25 and the -0.125 below have exact binary forms, so comparing for equality after the trip
  // needs no tolerance.
  Ref<NSDate> date = NSDate::withTimeIntervalSinceReferenceDate(789.25);
  struct Case {
    const char* name;
    Ref<NSDictionary> info;
  };
  const Case kCases[] = {
      {"string", NSDictionary::of({{"title"_ns, "Blue in Green"_ns}})},
      {"empty string and unicode", NSDictionary::of({{""_ns, ""_ns}, {"ü"_ns, "日本"_ns}})},
      {"booleans", NSDictionary::of({{"yes"_ns, NSNumber::yes()}, {"no"_ns, NSNumber::no()}})},
      {"integers", NSDictionary::of({{"min"_ns, NSNumber::withLongLong(INT64_MIN)},
                                     {"max"_ns, NSNumber::withLongLong(INT64_MAX)}})},
      {"real", NSDictionary::of({{"r"_ns, NSNumber::withDouble(-0.125)}})},
      {"data", NSDictionary::of({{"png"_ns, bytes({0x89, 'P', 'N', 'G', 0, 255})}})},
      {"empty data", NSDictionary::of({{"d"_ns, bytes({})}})},
      {"date", NSDictionary::of({{"when"_ns, date}})},
      {"array of everything",
       NSDictionary::of({{"a"_ns, NSArray::of({"s"_ns, NSNumber::withLongLong(3), date.get(),
                                               NSArray::make().get()})}})},
      {"nested dictionaries",
       NSDictionary::of({{"args"_ns, NSDictionary::of({{"metadata"_ns,
                                                        NSDictionary::of({{"k"_ns, "v"_ns}})}})}})},
      {"empty", NSDictionary::make()},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSString> name = NSString::make(uniqueName("types"));
    Inbox inbox;
    Ref<> token = observe(name, nil, nil, inbox);
    Removal removal{{token}};
    post(name, nil, row.info);
    // The wait must succeed before notes[0] is read, since the vector is empty until the first
    // delivery.
    ASSERT_TRUE(inbox.waitFor(1));
    id got = inbox.notes[0]->userInfo.get();
    ASSERT_TRUE(ns_cast<NSDictionary>(got));
    EXPECT_NE(got, reinterpret_cast<id>(row.info.get())) << "a copy travelled, not the object";
    EXPECT_TRUE(foundation::objectsEqual(got, row.info)) << NSDescription(got);
    // ns_cast gives null for an object of another class, so a null result means the dictionary
    // that arrived is not a mutable one.
    EXPECT_FALSE(ns_cast<NSMutableDictionary>(got)) << "delivered containers are immutable";
  }
}

TEST(DistributedCenter, ANilUserInfoArrivesAsAnEmptyDictionary) {
  // The bus carries no difference between nil and empty.
  Ref<NSString> name = NSString::make(uniqueName("nil"));
  Inbox inbox;
  Ref<> token = observe(name, nil, nil, inbox);
  Removal removal_token{{token}};
  post(name);
  ASSERT_TRUE(inbox.waitFor(1));
  // The cast and the check after it tell an empty dictionary from nil, which a count alone might
  // not do.
  NSDictionary* got = ns_cast<NSDictionary>(inbox.notes[0]->userInfo);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->count(), 0u);
  removeObserver(token);
}

TEST(DistributedCenter, TheObjectIsAStringFilteredByEquality) {
  Ref<NSString> equalText = NSString::make("se.example.app");  // equal, not the same object
  struct Case {
    const char* name;
    id filter;  // nil: any
    id posted;
    bool delivered;
    const char* arrived;  // the object delivered, or null for nil
  };
  const Case kCases[] = {
      {"no filter, nil object", nil, nil, true, nullptr},
      {"no filter, a string", nil, "se.example.app"_ns, true, "se.example.app"},
      {"equal string", "se.example.app"_ns, equalText.get(), true, "se.example.app"},
      {"another string", "se.example.app"_ns, "se.example.other"_ns, false, nullptr},
      {"a filter and a nil object", "se.example.app"_ns, nil, false, nullptr},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSString> name = NSString::make(uniqueName("object"));
    Inbox inbox;
    Ref<> token = observe(name, row.filter, nil, inbox);
    Removal removal{{token}};
    post(name, row.posted);
    // A fence instead of waitFor, because two of the rows expect nothing to arrive. After it the
    // count is final, and the same line can check for 1 or 0.
    fence();
    ASSERT_EQ(inbox.size(), row.delivered ? 1u : 0u);
    if (row.delivered) {
      NSString* o = ns_cast<NSString>(inbox.notes[0]->object);
      // A null arrived means that the delivered object must itself be nil, as in the first row;
      // otherwise the text is compared.
      if (row.arrived) {
        ASSERT_TRUE(o);
        EXPECT_EQ(o->str(), row.arrived);
      } else {
        EXPECT_EQ(inbox.notes[0]->object.get(), nil);
      }
      EXPECT_EQ(inbox.notes[0]->name->str(), name->str());
    }
  }
}

TEST(DistributedCenter, AnythingThatIsNotAPropertyListIsRefusedBeforeSending) {
  Ref<> plain = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  // 40 nested arrays: more than the bus carries.
  Ref<> deep = "bottom"_ns;
  // Each pass wraps the previous value in a new array, so "bottom" ends up inside 40 arrays. The
  // row that uses it adds a dictionary around them, which makes 41 containers.
  for (int i = 0; i < 40; ++i) deep = NSArray::of({deep.get()});
  struct Case {
    const char* name;
    id notificationName;
    id object;
    Ref<> userInfo;  // held by the row
  };
  Ref<NSString> name = NSString::make(uniqueName("refused"));
  Ref<NSNumber> one = NSNumber::withLongLong(1);
  const Case kCases[] = {
      {"an object in the user info", name, nil, NSDictionary::of({{"o"_ns, plain.get()}})},
      {"an object deep inside", name, nil,
       NSDictionary::of({{"a"_ns, NSArray::of({"ok"_ns, plain.get()})}})},
      {"a number as a key", name, nil, NSDictionary::of({{one.get(), "v"_ns}})},
      {"a user info that is not a dictionary", name, nil, NSArray::of({"x"_ns})},
      {"nesting deeper than the bus carries", name, nil, NSDictionary::of({{"d"_ns, deep.get()}})},
      {"an object that is not a string", name, plain.get(), nil},
      {"no name", nil, nil, nil},
  };
  Inbox inbox;
  Ref<> token = observe(name, nil, nil, inbox);
  Removal removal_token{{token}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    try {
      post(row.notificationName, row.object, row.userInfo);
      // Reached only when the post returns normally. It records a failure without leaving the
      // loop, so the remaining rows are still tried.
      ADD_FAILURE() << "the post was accepted";
    } catch (const ObjCException& e) {
      EXPECT_EQ(e.name(), "NSInvalidArgumentException");
    }
  }
  // The raised exception alone does not prove that nothing went out. The fence is posted after all
  // the rows, so a notification sent under the observed name before its exception would be in the
  // inbox by now.
  fence();
  EXPECT_EQ(inbox.size(), 0u) << "nothing was sent";
  removeObserver(token);
}

TEST(DistributedCenter, ObserversRunOnTheDeliveryThreadOrOnTheirQueue) {
  Ref<NSString> name = NSString::make(uniqueName("threads"));
  // One inbox for each way of observing, so that the thread and queue of the three deliveries can
  // be compared.
  Inbox direct;
  Ref<> directToken = observe(name, nil, nil, direct);
  Removal removal_directToken{{directToken}};
  Ref<NSOperationQueue> q =
      ref_cast<NSOperationQueue>(msgSend<Ref<>>(NSOperationQueue::cls(), "new"_sel));
  Inbox queued;
  Ref<> queuedToken = observe(name, nil, q, queued);
  Removal removal_queuedToken{{queuedToken}};
  Inbox bySelector;
  // The local reference keeps the watcher alive until it is removed, because the center does not
  // keep selector observers.
  Ref<Watcher> w = Watcher::make([&](NSNotification* n) { bySelector.take(n); });
  msgSend<void>(center(), "addObserver:selector:name:object:"_sel, w, "noted:"_sel, name, nil);

  post(name);
  ASSERT_TRUE(direct.waitFor(1));
  ASSERT_TRUE(queued.waitFor(1));
  ASSERT_TRUE(bySelector.waitFor(1));
  EXPECT_NE(direct.threads[0], std::this_thread::get_id()) << "delivery is asynchronous";
  EXPECT_EQ(direct.threads[0], bySelector.threads[0]) << "both on the delivery thread";
  // No operation queue is current on the delivery thread, while the observer given a queue must
  // see that very queue.
  EXPECT_EQ(direct.queues[0], nil);
  EXPECT_EQ(queued.queues[0], reinterpret_cast<id>(q.get()));
  removeObserver(directToken);
  removeObserver(queuedToken);
  removeObserver(w);
}

TEST(DistributedCenter, AfterRemovalAnObserverIsNotCalledAgain) {
  struct Case {
    const char* name;
    bool withQueue;
  };
  const Case kCases[] = {{"on the delivery thread", false}, {"on an operation queue", true}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSString> name = NSString::make(uniqueName("removed"));
    // A null q is passed on as a nil queue, which puts the block on the delivery thread.
    Ref<NSOperationQueue> q =
        row.withQueue
            ? ref_cast<NSOperationQueue>(msgSend<Ref<>>(NSOperationQueue::cls(), "new"_sel))
            : nullptr;
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
    std::atomic<int> lateCalls{0};
    Ref<Block> b = makeBlock<void(id)>([&](id) {
      calls.fetch_add(1);
      if (removed) lateCalls.fetch_add(1);
    });
    Ref<> token = msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name,
                                 nil, q, b.get());
    // Enough posts that the removal is likely to come while some are still on their way. Any
    // number of them may have been delivered by then, from 0 to 50, so only the upper bound is
    // checked.
    for (int i = 0; i < 50; ++i) post(name);
    removeObserver(token);
    // Set only after removeObserver has returned, so a block that reads it as true counts as a
    // late call. The five posts that follow give a leftover registration something to deliver: one
    // such call would already make lateCalls nonzero.
    removed = true;
    for (int i = 0; i < 5; ++i) post(name);
    fence();
    // The fence does not cover the operation queue. Letting its operations finish first means a
    // late call there is counted before the checks, and that no block still uses these local
    // counters.
    if (q) msgSend<void>(q, "waitUntilAllOperationsAreFinished"_sel);
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_LE(calls.load(), 50);
  }
}

TEST(DistributedCenter, TwoObserversMayRemoveEachOtherAtTheSameMoment) {
  // One runs on the delivery thread, the other on an operation queue; each
  // removes the other while both are running. Neither waits for the other.
  Ref<NSString> name = NSString::make(uniqueName("mutual"));
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    Ref<> tokens[2];
  };
  // Shared ownership, unlike the stack state of other tests: if a wait runs out, a block may still
  // be running when the test ends, and its own reference keeps the state alive.
  auto shared = std::make_shared<Shared>();
  auto observer = [shared](int self) {
    return makeBlock<void(id)>([shared, self](id) {
      std::unique_lock lock(shared->mutex);
      ++shared->started;
      shared->changed.notify_all();
      // Waiting releases the mutex, which lets the other observer enter and raise started to 2.
      // Neither goes on to its removal before both have begun, or the deadline has passed.
      shared->changed.wait_for(lock, kDeadline, [&] { return shared->started == 2; });
      // Copied under the lock, so the token stays alive for the call below. Observer 0 takes
      // tokens[1] and observer 1 takes tokens[0].
      Ref<> other = shared->tokens[1 - self];
      // The mutex is let go before calling the center, since the other observer needs it to wake
      // up and finish. Holding it could stall both if the removal had to wait.
      lock.unlock();
      removeObserver(other);
      lock.lock();
      ++shared->finished;
      shared->changed.notify_all();
    });
  };
  Ref<> queue = msgSend<Ref<>>(objc_getClass("NSOperationQueue"), "new"_sel);
  {
    std::lock_guard lock(shared->mutex);
    // The queue's observer first: it is handed to its queue before the
    // other runs on the delivery thread.
    shared->tokens[1] = msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel,
                                       name, nil, queue, observer(1).get());
    shared->tokens[0] = msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel,
                                       name, nil, nil, observer(0).get());
  }
  post(name);
  std::unique_lock lock(shared->mutex);
  EXPECT_TRUE(shared->changed.wait_for(lock, kDeadline, [&] { return shared->finished == 2; }))
      << "started " << shared->started << ", finished " << shared->finished;
  EXPECT_EQ(shared->started, 2);
  lock.unlock();
  // Both are gone: a second post reaches neither.
  post(name);
  // Fences the second post. A surviving observer on the delivery thread would have raised started
  // to 3 by then.
  fence();
  EXPECT_EQ(shared->started, 2);
}

TEST(DistributedCenter, AReplyObserverRemovesItselfAfterOneReply) {
  // The pattern of a call with a reply: a fresh queue, an observer that
  // handles one notification and removes its own token. The queue runs one
  // operation at a time, so the second delivery starts after the removal.
  Ref<NSString> name = NSString::make(uniqueName("reply"));
  Ref<NSOperationQueue> q =
      ref_cast<NSOperationQueue>(msgSend<Ref<>>(NSOperationQueue::cls(), "new"_sel));
  msgSend<void>(q, "setMaxConcurrentOperationCount:"_sel, NSInteger{1});
  // The block is made before the token exists, so both share this slot: the test fills it after
  // registering and the block reads it when a reply arrives.
  auto token = std::make_shared<Ref<>>();
  std::atomic<int> calls{0};
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  // A weak reference, so that the block does not keep the center alive; lock gives a strong one
  // for the length of the removal.
  Weak<NSDistributedNotificationCenter> weakCenter(center());
  Ref<Block> b = makeBlock<void(id)>([&, token, weakCenter](id) {
    calls.fetch_add(1);
    if (Ref<NSDistributedNotificationCenter> c = weakCenter.lock()) {
      msgSend<void>(c, "removeObserver:"_sel, token->get());
    }
    *token = nil;
    dispatch_semaphore_signal(done);
  });
  *token = msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name, nil, q,
                          b.get());
  post(name);
  post(name);
  ASSERT_EQ(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)), 0);
  // The semaphore reports only the first reply. The fence brings the second post through the
  // delivery thread, and the wait on the queue then lets anything handed over finish, so a wrong
  // second call would be counted.
  fence();
  msgSend<void>(q, "waitUntilAllOperationsAreFinished"_sel);
  EXPECT_EQ(calls.load(), 1);
}

TEST(DistributedCenter, ObserversOfANameShareOneSubscription) {
  auto& router = notifications::NameRouter::distributed();
  const size_t before = router.subscriptionCount();
  Ref<NSString> name = NSString::make(uniqueName("shared"));
  Inbox a, b;
  Ref<> ta = observe(name, nil, nil, a);
  // This observer filters on an object and the others do not, yet it must use the same
  // subscription: sharing goes by name.
  Ref<> tb = observe(name, "x"_ns, nil, b);
  Ref<Watcher> w = Watcher::make([](NSNotification*) {});
  msgSend<void>(center(), "addObserver:selector:name:object:"_sel, w, "noted:"_sel, name, nil);
  EXPECT_EQ(router.subscriptionCount(), before + 1);
  removeObserver(ta);
  removeObserver(w);
  // One observer of the name is left, so the subscription has to stay. Only the removal of the
  // last one brings the count back to its starting value.
  EXPECT_EQ(router.subscriptionCount(), before + 1);
  removeObserver(tb);
  EXPECT_EQ(router.subscriptionCount(), before);
}

TEST(DistributedCenter, ASelectorObserverThatIsGoneIsSkippedAndItsEntryGoes) {
  auto& router = notifications::NameRouter::distributed();
  const size_t before = router.subscriptionCount();
  Ref<NSString> name = NSString::make(uniqueName("gone"));
  std::atomic<int> calls{0};
  Weak<Watcher> watch;
  {
    // The only strong reference ends with this scope, without a call to removeObserver. The weak
    // one outside then shows whether the center kept the watcher alive.
    Ref<Watcher> w = Watcher::make([&](NSNotification*) { calls.fetch_add(1); });
    watch = Weak<Watcher>(w);
    msgSend<void>(center(), "addObserver:selector:name:object:"_sel, w, "noted:"_sel, name, nil);
    EXPECT_EQ(router.subscriptionCount(), before + 1);
  }
  EXPECT_FALSE(watch.lock()) << "the center does not keep its selector observers";
  post(name);
  fence();
  EXPECT_EQ(calls.load(), 0);
  // Checked after the post and the fence, so it holds whether the entry goes when the watcher dies
  // or when the next delivery finds it gone.
  EXPECT_EQ(router.subscriptionCount(), before) << "the entry went with its observer";
}

TEST(DistributedCenter, ANilNameObservesEveryName) {
  Inbox inbox;
  Ref<> token = observe(nil, nil, nil, inbox);
  Ref<NSString> one = NSString::make(uniqueName("any"));
  Ref<NSString> two = NSString::make(uniqueName("any"));
  post(one);
  post(two);
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  bool both = false;
  // Searches for the two names instead of counting, since an observer of every name may also hear
  // notifications this test did not post. The lock is taken anew on each pass, so deliveries can
  // get in between.
  while (!both && std::chrono::steady_clock::now() < deadline) {
    std::lock_guard lock(inbox.mutex);
    bool sawOne = false, sawTwo = false;
    for (auto& n : inbox.notes) {
      sawOne = sawOne || n->name->equals(one);
      sawTwo = sawTwo || n->name->equals(two);
    }
    both = sawOne && sawTwo;
  }
  EXPECT_TRUE(both);
  removeObserver(token);
}

TEST(DistributedCenter, AnObserverThatRaisesLeavesDeliveryGoing) {
  Ref<NSString> name = NSString::make(uniqueName("raise"));
  Ref<Block> raiser =
      makeBlock<void(id)>([](id) { NSRaise(NSGenericException, "observer broke"); });
  Ref<> bad = msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name, nil,
                             nil, raiser.get());
  Ref<NSOperationQueue> q =
      ref_cast<NSOperationQueue>(msgSend<Ref<>>(NSOperationQueue::cls(), "new"_sel));
  Ref<> badOnQueue = msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel,
                                    name, nil, q, raiser.get());
  Inbox after;
  // Registered last, after the observers that raise, and it must get both posts. That shows that
  // an exception stops neither the rest of one delivery nor the next one.
  Ref<> good = observe(name, nil, nil, after);
  Removal removal_good{{good}};
  // Capturing starts before the first post, so that reports written during delivery are caught.
  testing::internal::CaptureStderr();
  post(name);
  post(name);
  ASSERT_TRUE(after.waitFor(2)) << "the observer after the raising ones still got both";
  // The raising block on the queue may run later than the good observer. Its operations are
  // finished before the captured text is read, which must hold both the exception's reason and the
  // notification's name.
  msgSend<void>(q, "waitUntilAllOperationsAreFinished"_sel);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("observer broke"), std::string::npos) << err;
  EXPECT_NE(err.find(name->str()), std::string::npos) << err;
  for (id o : {bad.get(), badOnQueue.get(), good.get()}) removeObserver(o);
}

}  // namespace
