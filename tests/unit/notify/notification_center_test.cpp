/*
 * Drives the default notification center mostly through message sends and counts what reaches its
 * observers. The helpers post a notification or register an observer, either an object that is
 * sent a selector or a block that is stood for by a token. A post without a queue delivers before
 * it returns, so the tests check their counters on the next line. The default center is shared by
 * the whole process and the handlers capture test locals by reference, so a registration that
 * would outlast its test is removed at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "notifications/NSNotificationCenter.h"
#include "watcher.h"

using namespace std::chrono_literals;
using notify_test::Watcher;

namespace {

// The reference returned by the send is dropped at the end of the statement, so the raw pointer
// relies on the default center being kept alive elsewhere.
NSNotificationCenter* center() {
  return ns_cast<NSNotificationCenter>(
      msgSend<Ref<>>(NSNotificationCenter::cls(), "defaultCenter"_sel).get());
}

// An exception raised by an observer, or by the center for a nil name, comes out of this call.
void post(id name, id object = nil, id userInfo = nil) {
  msgSend<void>(center(), "postNotificationName:object:userInfo:"_sel, name, object, userInfo);
}

// Moves f into a block that casts the bare id to a notification before calling it. The closure
// lives as long as the block, so locals it captures by reference must outlive the registration.
// The returned token is what removeObserver: takes; dropping it does not end the registration.
Ref<> addBlockObserver(id name, id object, id queue, std::function<void(NSNotification*)> f) {
  Ref<Block> b = makeBlock<void(id)>([f = std::move(f)](id n) { f(ns_cast<NSNotification>(n)); });
  return msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name, object,
                        queue, b.get());
}

// The observer must respond to noted: with one argument. The center does not keep it alive, so the
// caller holds the reference for as long as calls are expected, and removal takes the observer
// itself, not a token.
void addSelectorObserver(id observer, id name, id object) {
  msgSend<void>(center(), "addObserver:selector:name:object:"_sel, observer, "noted:"_sel, name,
                object);
}

TEST(NotificationCenter, TheDefaultCenterIsOne) {
  EXPECT_NE(center(), nullptr);
  EXPECT_EQ(center(), NSNotificationCenter::defaultCenter());
}

// The object and the userInfo are compared by pointer, so an equal copy of the dictionary would
// fail here.
TEST(Notification, HoldsItsNameObjectAndUserInfo) {
  Ref<> sender = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  Ref<NSDictionary> info = NSDictionary::of({{"k"_ns, "v"_ns}});
  Ref<> n = msgSend<Ref<>>(NSNotification::cls(), "notificationWithName:object:userInfo:"_sel,
                           "songChanged"_ns, sender, info);
  ASSERT_TRUE(ns_cast<NSString>(msgSend<Ref<>>(n, "name"_sel)));
  EXPECT_EQ(ns_cast<NSString>(msgSend<Ref<>>(n, "name"_sel))->str(), "songChanged");
  EXPECT_EQ(msgSend<Ref<>>(n, "object"_sel).get(), sender.get());
  EXPECT_EQ(msgSend<Ref<>>(n, "userInfo"_sel).get(), reinterpret_cast<id>(info.get()));
  // Without a userInfo argument the getter gives nil, not an empty dictionary.
  Ref<> bare =
      msgSend<Ref<>>(NSNotification::cls(), "notificationWithName:object:"_sel, "x"_ns, nil);
  EXPECT_EQ(msgSend<Ref<>>(bare, "userInfo"_sel).get(), nil);
}

// Selector and block observers are registered alternately, so a center that ran one kind before
// the other would produce a different order. Posting from a second thread tells "the posting
// thread" apart from the main thread.
TEST(NotificationCenter, DeliversInRegistrationOrderOnThePostingThread) {
  std::vector<std::string> seen;
  std::vector<std::thread::id> threads;
  Ref<NSString> name = NSString::make("test.order");
  auto record = [&](const char* who) {
    // who is captured by value because it is a parameter of record, which has returned by the time
    // the handler runs; seen and threads belong to the test and may be captured by reference.
    return [&, who](NSNotification*) {
      seen.push_back(who);
      threads.push_back(std::this_thread::get_id());
    };
  };
  Ref<Watcher> first = Watcher::make(record("first selector"));
  addSelectorObserver(first, name, nil);
  Ref<> t1 = addBlockObserver(name, nil, nil, record("block"));
  Ref<Watcher> second = Watcher::make(record("second selector"));
  addSelectorObserver(second, name, nil);
  // Observing a nil name does not change the place in the order: it was registered last, so it is
  // called last.
  Ref<> t2 = addBlockObserver(nil, nil, nil, record("every name"));

  std::thread poster([&] { post(name); });
  // Read before the join, because a joined std::thread reports the id of no thread.
  auto posterId = poster.get_id();
  // The join puts the poster's writes to both vectors before the reads below, so they need no
  // lock.
  poster.join();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"first selector", "block", "second selector", "every name"}));
  for (auto t : threads) EXPECT_EQ(t, posterId);
  for (id o : {reinterpret_cast<id>(first.get()), t1.get(), reinterpret_cast<id>(second.get()),
               t2.get()}) {
    msgSend<void>(center(), "removeObserver:"_sel, o);
  }
}

// Names match by text and senders by identity. Each row registers a selector observer and a block
// observer with the same filter, so both kinds must give the same answer.
TEST(NotificationCenter, FiltersByNameAndBySenderIdentity) {
  Ref<> senderA = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  Ref<> senderB = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  Ref<NSString> sameText = NSString::make("test.filter");  // equal name, another object
  struct Case {
    const char* name;
    id observedName;    // nil: every name
    id observedObject;  // nil: any sender
    id postedName;
    id postedObject;
    bool delivered;
  };
  const Case kCases[] = {
      {"same name, any sender", "test.filter"_ns, nil, "test.filter"_ns, senderA, true},
      {"equal name text is the same name", "test.filter"_ns, nil, sameText, nil, true},
      {"another name", "test.filter"_ns, nil, "test.other"_ns, nil, false},
      {"every name", nil, nil, "test.anything"_ns, nil, true},
      {"that sender", "test.filter"_ns, senderA, "test.filter"_ns, senderA, true},
      {"another sender", "test.filter"_ns, senderA, "test.filter"_ns, senderB, false},
      {"no sender when one is asked for", "test.filter"_ns, senderA, "test.filter"_ns, nil, false},
      {"every name from that sender", nil, senderB, "test.x"_ns, senderB, true},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    int calls = 0;
    Ref<Watcher> w = Watcher::make([&](NSNotification*) { ++calls; });
    addSelectorObserver(w, row.observedName, row.observedObject);
    int blockCalls = 0;
    Ref<> token = addBlockObserver(row.observedName, row.observedObject, nil,
                                   [&](NSNotification*) { ++blockCalls; });
    post(row.postedName, row.postedObject);
    EXPECT_EQ(calls, row.delivered ? 1 : 0);
    EXPECT_EQ(blockCalls, row.delivered ? 1 : 0);
    // Both must go before the next row: their handlers refer to this row's counters, and an
    // observer of a nil name would also match later posts.
    msgSend<void>(center(), "removeObserver:"_sel, w);
    msgSend<void>(center(), "removeObserver:"_sel, token);
  }
}

TEST(NotificationCenter, ObserversAreHeldWeaklyAndSkippedOnceGone) {
  Weak<Watcher> watch;
  int calls = 0;
  {
    Ref<Watcher> w = Watcher::make([&](NSNotification*) { ++calls; });
    watch = Weak<Watcher>(w);
    addSelectorObserver(w, "test.weak"_ns, nil);
    post("test.weak"_ns);
    EXPECT_EQ(calls, 1);
  }
  // The inner scope dropped the test's own reference, so an empty lock here means that the center
  // held no strong one.
  EXPECT_FALSE(watch.lock()) << "the center did not keep the observer";
  post("test.weak"_ns);  // skipped, no crash
  EXPECT_EQ(calls, 1);
}

// A selector of no argument may observe: it is sent without the notification.
struct Counter : objc_object {
  int calls = 0;
  static void tick(Counter* self, SEL) { ++self->calls; }
};

TEST(NotificationCenter, ASelectorTakingNoArgumentIsSentWithoutTheNotification) {
  // Being static, the class is built once per process, and a repeated run of the test reuses it
  // instead of building the same name again.
  static const Class cls = ClassBuilder("NotifyTestCounter", "NSObject")
                               .storage<Counter>()
                               .method<&Counter::tick>("tick", "v@:")
                               .build();
  Ref<Counter> counter = ref_cast<Counter>(class_createInstance(cls, 0));
  msgSend<void>(center(), "addObserver:selector:name:object:"_sel, counter, "tick"_sel,
                "test.tick"_ns, nil);
  post("test.tick"_ns);
  post("test.tick"_ns);
  EXPECT_EQ(counter->calls, 2);
  msgSend<void>(center(), "removeObserver:"_sel, counter);
}

TEST(NotificationCenter, BlockObserversLiveUntilTheirTokenIsRemoved) {
  Weak<> tokenWatch;
  int calls = 0;
  {
    Ref<> token = addBlockObserver("test.token"_ns, nil, nil, [&](NSNotification*) { ++calls; });
    tokenWatch = Weak<>(token);
  }
  // The test's own reference ended with the scope above, so what keeps the token alive is the
  // center.
  ASSERT_TRUE(tokenWatch.lock()) << "the center holds the token";
  post("test.token"_ns);
  EXPECT_EQ(calls, 1);
  // The temporary reference from lock() lasts until the end of this statement. After it the token
  // must be gone, which shows that removal released the center's reference.
  msgSend<void>(center(), "removeObserver:"_sel, tokenWatch.lock());
  EXPECT_FALSE(tokenWatch.lock());
  post("test.token"_ns);
  EXPECT_EQ(calls, 1);
}

// A nil argument to the removal matches anything, but a nil sender in the registration is not
// matched by a particular sender. Removing for "x" therefore leaves both registrations, the one
// for senderA and the one for any sender, and the counts stay 1 and 1.
TEST(NotificationCenter, RemovalByNameAndObjectTakesOnlyWhatMatches) {
  Ref<> senderA = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  struct Case {
    const char* name;
    id removeName;    // nil matches any
    id removeObject;  // nil matches any
    int callsOfA;     // calls for a post of test.rm.a from senderA afterwards
    int callsOfB;     // calls for a post of test.rm.b afterwards
  };
  const Case kCases[] = {
      {"everything", nil, nil, 0, 0},
      {"one name", "test.rm.a"_ns, nil, 0, 1},
      {"another sender removes nothing", nil, "x"_ns, 1, 1},
      {"name and sender", "test.rm.a"_ns, senderA, 0, 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    int a = 0;
    int b = 0;
    // One observer holds two registrations, so the handler tells them apart by the name in the
    // notification.
    Ref<Watcher> w = Watcher::make([&](NSNotification* n) {
      if (n->name->str() == "test.rm.a")
        ++a;
      else
        ++b;
    });
    addSelectorObserver(w, "test.rm.a"_ns, senderA);
    addSelectorObserver(w, "test.rm.b"_ns, nil);
    msgSend<void>(center(), "removeObserver:name:object:"_sel, w, row.removeName, row.removeObject);
    post("test.rm.a"_ns, senderA);
    post("test.rm.b"_ns);
    EXPECT_EQ(a, row.callsOfA);
    EXPECT_EQ(b, row.callsOfB);
    msgSend<void>(center(), "removeObserver:"_sel, w);
  }
}

TEST(NotificationCenter, AnObserverAddedDuringAPostWaitsForTheNextOne) {
  int late = 0;
  Ref<> lateToken;
  Ref<> token = addBlockObserver("test.during"_ns, nil, nil, [&](NSNotification*) {
    // Adds the second observer on the first call only; otherwise the second post would add another
    // one whose token replaces this one and could not be removed below.
    if (!lateToken) {
      lateToken = addBlockObserver("test.during"_ns, nil, nil, [&](NSNotification*) { ++late; });
    }
  });
  post("test.during"_ns);
  // The first post must not reach the observer it caused to be added, so late goes 0, then 1 after
  // the second post.
  EXPECT_EQ(late, 0);
  post("test.during"_ns);
  EXPECT_EQ(late, 1);
  msgSend<void>(center(), "removeObserver:"_sel, token);
  msgSend<void>(center(), "removeObserver:"_sel, lateToken);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
  int second = 0;
  Ref<> secondToken;
  // Registered first, so it runs first and removes the second observer while the post is still
  // under way. secondToken is captured by reference because it is filled in after this block is
  // made.
  Ref<> first = addBlockObserver("test.removing"_ns, nil, nil, [&](NSNotification*) {
    msgSend<void>(center(), "removeObserver:"_sel, secondToken);
  });
  secondToken = addBlockObserver("test.removing"_ns, nil, nil, [&](NSNotification*) { ++second; });
  post("test.removing"_ns);
  EXPECT_EQ(second, 0);
  msgSend<void>(center(), "removeObserver:"_sel, first);
}

TEST(NotificationCenter, ABlockWithAQueueRunsThereAndThePostWaitsForIt) {
  Ref<NSOperationQueue> q =
      ref_cast<NSOperationQueue>(msgSend<Ref<>>(NSOperationQueue::cls(), "new"_sel));
  std::atomic<id> ranOn{nil};
  std::atomic<bool> done{false};
  Ref<> token = addBlockObserver("test.queue"_ns, nil, q, [&](NSNotification*) {
    // Gives a post that did not wait the time to return early, which would leave done false below.
    std::this_thread::sleep_for(5ms);
    ranOn = msgSend<Ref<>>(NSOperationQueue::cls(), "currentQueue"_sel).get();
    done = true;
  });
  post("test.queue"_ns);
  EXPECT_TRUE(done.load()) << "the post returned after the block ran";
  EXPECT_EQ(ranOn.load(), reinterpret_cast<id>(q.get()));
  msgSend<void>(center(), "removeObserver:"_sel, token);
}

TEST(NotificationCenter, AMainQueueBlockPostedOnTheMainThreadRunsAtOnce) {
  // The main thread is the main queue's: waiting for the main loop there
  // would never end.
  bool ran = false;
  Ref<> token = addBlockObserver("test.mainqueue"_ns, nil, NSOperationQueue::mainQueue(),
                                 [&](NSNotification*) { ran = true; });
  post("test.mainqueue"_ns);
  EXPECT_TRUE(ran);
  // From another thread the block waits for the main loop, and the post for the block.
  std::atomic<bool> posted{false};
  // A plain bool is enough: the block runs on the main thread both times, the second time inside
  // dispatch_main_run_until.
  ran = false;
  std::thread poster([&] {
    post("test.mainqueue"_ns);
    posted = true;
  });
  // The main loop has to run before the join. The poster is waiting for the block, so joining
  // first would leave both threads waiting for each other.
  EXPECT_TRUE(dispatch_main_run_until([&] { return ran; }, 10s));
  poster.join();
  EXPECT_TRUE(posted.load());
  msgSend<void>(center(), "removeObserver:"_sel, token);
}

TEST(NotificationCenter, AnExceptionFromAnObserverReachesThePoster) {
  Ref<> token = addBlockObserver("test.raise"_ns, nil, nil, [](NSNotification*) {
    NSRaise(NSGenericException, "observer failed");
  });
  // The exception must pass through the center to the caller of post with its name and reason
  // unchanged. It is caught here, so the removal below is still reached.
  try {
    post("test.raise"_ns);
    ADD_FAILURE() << "nothing was raised";
  } catch (const ObjCException& e) {
    EXPECT_EQ(e.name(), "NSGenericException");
    EXPECT_EQ(e.reason(), "observer failed");
  }
  msgSend<void>(center(), "removeObserver:"_sel, token);
}

// A nil name is a wildcard when observing, but an error when posting.
TEST(NotificationCenter, APostNeedsAName) {
  EXPECT_THROW(post(nil), ObjCException);
}

}  // namespace
