// The hook kinds, run against small test-only classes standing in for an app.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/framework/host.h"
#include "objc/runtime.h"

using adapters::Host;
using adapters::installSteps;

namespace {

// What happened, in order: the app's own work and the adapter's.
std::vector<std::string> gLog;

// Goes through "new", so the class's init runs as well, which the initialiser tests depend on. If
// init gives nil, so does this.
Ref<> newInstance(const char* className) {
  return msgSend<Ref<>>(objc_getClass(className), "new"_sel);
}

// ---------------------------------------------------------------------------
// A queue whose methods take and return every kind of value.

struct Taken {
  long long index = 0;
  BOOL flag = NO;
  double real = 0;
  id object = nil;
};
Taken gTaken;

// Copies its arguments to gTaken, so the test can compare what arrived through the hook with what
// was sent. The mix of integer, BOOL, double and object would show a value that was shifted or
// narrowed on the way.
void appSetIndex(id, SEL, long long index, BOOL flag, double real, id object) {
  gTaken = {index, flag, real, object};
  gLog.push_back("app");
}
Ref<> appReplace(id, SEL, long long index, BOOL flag) {
  gLog.push_back("app");
  return index == 0 ? nullptr : newInstance("NSObject");
}
Ref<> gLastReplaceResult;
// Keeps a counted reference to the result, so the object stays alive and its address cannot be
// reused before the test compares it with what the hook returned.
Ref<> appReplaceRecorded(id self, SEL cmd, long long index, BOOL flag) {
  Ref<> r = appReplace(self, cmd, index, flag);
  gLastReplaceResult = r;
  return r;
}
long long appCount(id, SEL, long long plus) {
  return 40 + plus;
}
void appFetchOndeck(id, SEL) {
  gLog.push_back("fetch");
}

// Registers a queue class under the given name. Classes and hook slots outlive a test, so the
// tests that call this use different names. Each encoding has to agree with its function's
// signature, because a hook is refused when the declared types differ from its own.
void defineQueue(const char* name) {
  ClassBuilder(name, "NSObject")
      .method<&appSetIndex>("setIndex:flag:real:object:", "v@:qBd@")
      .method<&appReplaceRecorded>("replaceAt:flag:", "@@:qB")
      .method<&appCount>("countPlus:", "q@:q")
      .method<&appFetchOndeck>("fetchOndeck", "v@:")
      .build();
}

using AfterQueue = Host<"TestAfterQueue">;

TEST(AnAfterHook, RunsTheAppsOwnWorkWithExactlyItsArgumentsThenFetches) {
  defineQueue("TestAfterQueue");
  installSteps(
      {AfterQueue::hook<"setIndex:flag:real:object:",
                        void(long long, BOOL, double, id)>::after<adapters::sendsFetchOndeck>()});
  Ref<> queue = newInstance("TestAfterQueue");
  Ref<> object = newInstance("NSObject");

  struct Row {
    const char* name;  // what the row shows
    long long index;   // integer argument
    BOOL flag;         // BOOL argument
    double real;       // floating-point argument
    bool withObject;   // object argument, or nil
  };
  // -9'000'000'000 does not fit in 32 bits and -1.5e300 does not fit in a float, so a hook that
  // narrowed either value would fail here.
  const Row kCases[] = {
      {"zeros and nil", 0, NO, 0.0, false},
      {"large and negative values", -9'000'000'000LL, YES, -1.5e300, true},
      {"maximum index", INT64_MAX, YES, 0.25, true},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    gLog.clear();
    id arg = row.withObject ? object.get() : nil;
    msgSend<void>(queue, "setIndex:flag:real:object:"_sel, row.index, row.flag, row.real, arg);
    EXPECT_EQ(gTaken.index, row.index);
    EXPECT_EQ(gTaken.flag, row.flag);
    EXPECT_EQ(gTaken.real, row.real);
    EXPECT_EQ(gTaken.object, arg);
    EXPECT_EQ(gLog, (std::vector<std::string>{"app", "fetch"}));
  }
}

using ResultQueue = Host<"TestResultQueue">;

TEST(AnAfterHook, ReturnsExactlyWhatTheAppsOwnImplementationReturned) {
  defineQueue("TestResultQueue");
  // The results are of two kinds, a counted object reference and a plain integer; both must
  // survive the fetch that runs between the app's return and the hook's.
  installSteps({
      ResultQueue::hook<"replaceAt:flag:",
                        Ref<>(long long, BOOL)>::after<adapters::sendsFetchOndeck>(),
      ResultQueue::hook<"countPlus:", long long(long long)>::after<adapters::sendsFetchOndeck>(),
  });
  Ref<> queue = newInstance("TestResultQueue");

  for (long long index : {0LL, 1LL, 7LL}) {
    SCOPED_TRACE(index);
    gLog.clear();
    Ref<> got = msgSend<Ref<>>(queue, "replaceAt:flag:"_sel, index, YES);
    EXPECT_EQ(got.get(), gLastReplaceResult.get());
    EXPECT_EQ(index == 0, got.get() == nullptr);
    // Checked before countPlus: is sent, because that hook fetches too and would add another
    // "fetch".
    EXPECT_EQ(gLog, (std::vector<std::string>{"app", "fetch"}));
    EXPECT_EQ(msgSend<long long>(queue, "countPlus:"_sel, index), 40 + index);
  }
  gLastReplaceResult = nullptr;
}

// ---------------------------------------------------------------------------
// Holding object arguments: the app's own work drops the last other
// reference to its argument, and the work after it still sees a live object.

struct Holder : objc_object {
  Ref<> current;  // the object the app is holding
};
Weak<> gArgumentWatch;  // zeroed when the argument is deallocated
// Starts false, so the test passes only if the action really ran and found the object.
bool gAliveAfterwards = false;

// Ignores its argument and clears the holder's reference. If that was the last one, the argument's
// object is deallocated here, before the hook's action starts.
void appDropCurrent(id self, SEL, id) {
  static_cast<Holder*>(self)->current = nullptr;
}
// Locking the weak reference gives null once the object is gone. The argument is only compared,
// never dereferenced, so a dead object fails the test instead of crashing it.
void lookAtArgument(id, id argument) {
  gAliveAfterwards = gArgumentWatch.lock().get() == argument;
}

using HoldingPlayer = Host<"TestHoldingPlayer">;

TEST(AnAfterHook, KeepsObjectArgumentsAliveUntilItReturns) {
  ClassBuilder("TestHoldingPlayer", "NSObject")
      .storage<Holder>()
      .method<&appDropCurrent>("changeFrom:", "v@:@")
      .build();
  installSteps({HoldingPlayer::hook<"changeFrom:", void(id)>::after<lookAtArgument>()});
  Ref<> player = newInstance("TestHoldingPlayer");
  auto* holder = reinterpret_cast<Holder*>(player.get());
  // The temporary reference ends with this statement, which leaves the holder as the only owner;
  // the weak reference below adds none.
  holder->current = newInstance("NSObject");
  gArgumentWatch = Weak<>(holder->current);

  id borrowed = holder->current;  // the app passes its own ivar, borrowed
  // The app clears current, the hook's own reference keeps the object alive, lookAtArgument finds
  // it, and the hook lets go as it returns. From then on borrowed points at a dead object and must
  // not be used.
  msgSend<void>(player, "changeFrom:"_sel, borrowed);
  EXPECT_TRUE(gAliveAfterwards);
  EXPECT_EQ(gArgumentWatch.lock().get(), nullptr) << "released once the hook returned";
}

// ---------------------------------------------------------------------------
// Conditional hooks: fetch only when the change touches the next position.

struct IndexedQueue : objc_object {
  long long current = 0;  // the current index, as the app keeps it
};
// Only a move that starts at the current index takes the index along: with current 2, moving 2 to
// 1 makes it 1, while moving 3 to 7 leaves it at 2.
void appMoveTo(id self, SEL, long long from, long long to) {
  // The app's own move can change the current index: the test reads it after.
  auto* q = static_cast<IndexedQueue*>(self);
  if (from == q->current) q->current = to;
}
long long appCurrent(id self, SEL) {
  return static_cast<IndexedQueue*>(self)->current;
}

// Asks the queue for its index at the time of the call. The hook calls this after the app's own
// move, so next is counted from the updated index. With current 2, next is 3: moves 3 to 7 and 6
// to 3 match, 5 to 6 does not.
bool touchesNext(id self, long long from, long long to) {
  long long next = msgSend<long long>(self, "current"_sel) + 1;
  return from == next || to == next;
}

using MovingQueue = Host<"TestMovingQueue">;

TEST(AConditionalHook, FetchesOnlyWhenTheChangeTouchesTheNextPosition) {
  ClassBuilder("TestMovingQueue", "NSObject")
      .storage<IndexedQueue>()
      .method<&appMoveTo>("moveFrom:to:", "v@:qq")
      .method<&appCurrent>("current", "q@:")
      .method<&appFetchOndeck>("fetchOndeck", "v@:")
      .build();
  installSteps(
      {MovingQueue::hook<"moveFrom:to:", void(long long, long long)>::conditional<touchesNext>()});
  Ref<> queue = newInstance("TestMovingQueue");

  struct Row {
    const char* name;
    long long current;  // the current index before the move
    long long from, to;
    bool fetches;  // whether the adapter fetched
  };
  // In the last row the app's move takes current from 2 to 1, so next is 2 and equals the source.
  // Read before the move, next would be 3 and neither 2 nor 1 would match.
  const Row kCases[] = {
      {"source is the next position", 2, 3, 7, true},
      {"destination is the next position", 2, 6, 3, true},
      {"neither", 2, 5, 6, false},
      {"the position before the current one", 2, 1, 0, false},
      // The test reads the current index after the app's own move.
      {"the current track moved, its new next is the source", 2, 2, 1, true},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // The rows share one queue object and a move can change its index, so each row sets it again.
    reinterpret_cast<IndexedQueue*>(queue.get())->current = row.current;
    gLog.clear();
    msgSend<void>(queue, "moveFrom:to:"_sel, row.from, row.to);
    // appMoveTo logs nothing, so an entry here can only come from the fetch.
    EXPECT_EQ(!gLog.empty(), row.fetches);
  }
}

// The same move, as an app whose method answers whether it moved: the test
// still reads the current index after the app's own move, and the hook
// returns the app's answer.
BOOL appMoveAnswering(id self, SEL cmd, long long from, long long to) {
  appMoveTo(self, cmd, from, to);
  return from != to;
}

using AnsweringQueue = Host<"TestAnsweringQueue">;

TEST(AConditionalHook, OnAMethodWithAResultReadsTheConditionAfterTheAppsOwnWork) {
  ClassBuilder("TestAnsweringQueue", "NSObject")
      .storage<IndexedQueue>()
      .method<&appMoveAnswering>("moveFrom:to:", "B@:qq")
      .method<&appCurrent>("current", "q@:")
      .method<&appFetchOndeck>("fetchOndeck", "v@:")
      .build();
  installSteps({AnsweringQueue::hook<"moveFrom:to:",
                                     BOOL(long long, long long)>::conditional<touchesNext>()});
  Ref<> queue = newInstance("TestAnsweringQueue");

  struct Row {
    const char* name;
    long long current;  // the current index before the move
    long long from, to;
    bool fetches;   // whether the adapter fetched
    BOOL answered;  // what the app's method returned
  };
  const Row kCases[] = {
      // Read before the move, the condition would see the next position as 3
      // and say no; after it the current index is 1 and the source 2 is next.
      {"the current track moved back, its new next is the source", 2, 2, 1, true, YES},
      // Read before the move, the condition would see 3 as next and say yes;
      // after it the current index is 3 and neither 2 nor 3 is next.
      {"the current track moved onto the next position", 2, 2, 3, false, YES},
      {"source is the next position", 2, 3, 7, true, YES},
      {"nothing moved", 2, 5, 5, false, NO},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    reinterpret_cast<IndexedQueue*>(queue.get())->current = row.current;
    gLog.clear();
    BOOL answered = msgSend<BOOL>(queue, "moveFrom:to:"_sel, row.from, row.to);
    EXPECT_EQ(answered, row.answered);
    EXPECT_EQ(!gLog.empty(), row.fetches);
  }
}

// ---------------------------------------------------------------------------
// Initialiser, before, replacement and deallocation hooks.

int gInitCount = 0;
Ref<> appInit(id self, SEL) {
  ++gInitCount;
  return self;
}
Ref<> appFailingInit(id, SEL) {
  return nullptr;
}
std::vector<id> gWorkedOn;
void workOn(id initialised) {
  gWorkedOn.push_back(initialised);
}

using Controller = Host<"TestController">;
using FailingController = Host<"TestFailingController">;

TEST(AnInitialiserHook, WorksOnTheObjectTheInitialiserReturnedAndReturnsIt) {
  ClassBuilder("TestController", "NSObject").method<&appInit>("init", "@@:").build();
  ClassBuilder("TestFailingController", "NSObject").method<&appFailingInit>("init", "@@:").build();
  // Both hooks name init and share one action, but they belong to different host classes, so each
  // keeps its own previous implementation.
  installSteps({
      Controller::hook<"init", Ref<>()>::initialiser<workOn>(),
      FailingController::hook<"init", Ref<>()>::initialiser<workOn>(),
  });
  gWorkedOn.clear();
  Ref<> made = newInstance("TestController");
  EXPECT_EQ(gInitCount, 1);
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(gWorkedOn, std::vector<id>{made.get()});

  gWorkedOn.clear();
  EXPECT_EQ(newInstance("TestFailingController").get(), nullptr);
  EXPECT_TRUE(gWorkedOn.empty()) << "nothing to work on when the initialiser gave nil";
}

// An initialiser that gives back another object than the receiver, as class
// clusters and cached singletons do: the receiver is released by the caller,
// and the hook works on the object returned.
Ref<> appSubstitutingInit(id, SEL) {
  return newInstance("NSObject");
}

using SubstitutingController = Host<"TestSubstitutingController">;

TEST(AnInitialiserHook, WorksOnTheObjectReturnedWhenItIsNotTheReceiver) {
  ClassBuilder("TestSubstitutingController", "NSObject")
      .method<&appSubstitutingInit>("init", "@@:")
      .build();
  installSteps({SubstitutingController::hook<"init", Ref<>()>::initialiser<workOn>()});
  Ref<> receiver = msgSend<Ref<>>(objc_getClass("TestSubstitutingController"), "alloc"_sel);
  gWorkedOn.clear();
  Ref<> made = msgSend<Ref<>>(receiver, "init"_sel);
  ASSERT_NE(made.get(), nullptr);
  ASSERT_NE(made.get(), receiver.get());
  EXPECT_EQ(gWorkedOn, std::vector<id>{made.get()});
  gWorkedOn.clear();
}

std::string gCompletionResult;
// Calls the completion before returning, with the url as its result, so the test can check the
// delivery straight after the message.
void appLoad(id, SEL, id url, Block* completion) {
  gLog.push_back("app");
  callBlock<void>(completion, url);
}
// The arguments come by reference, so assigning to completion changes what the app's
// implementation is given.
void wrapCompletion(id, Ref<>& url, Ref<Block>& completion) {
  gLog.push_back("before");
  // Taken before completion is overwritten and captured by value below, so the wrapper keeps the
  // original block alive and calls that block rather than itself.
  Ref<Block> original = completion;
  completion = makeBlock<void(id)>([original](id result) {
    gCompletionResult = "wrapped";
    callBlock<void>(original, result);
  });
}

using Loader = Host<"TestLoader">;

TEST(ABeforeHook, DoesItsWorkFirstAndCanReplaceAnArgument) {
  ClassBuilder("TestLoader", "NSObject").method<&appLoad>("load:completion:", "v@:@@?").build();
  installSteps({Loader::hook<"load:completion:", void(id, Block*)>::before<wrapCompletion>()});
  Ref<> loader = newInstance("TestLoader");
  Ref<> url = newInstance("NSObject");
  id delivered = nil;
  // Captures by reference, which works only because appLoad calls the completion while this test
  // is still running.
  Ref<Block> done = makeBlock<void(id)>([&](id result) { delivered = result; });

  gLog.clear();
  msgSend<void>(loader, "load:completion:"_sel, url, done.get());
  EXPECT_EQ(gLog, (std::vector<std::string>{"before", "app"}));
  EXPECT_EQ(gCompletionResult, "wrapped");
  EXPECT_EQ(delivered, url.get()) << "the wrapper passed the result on to the app's completion";
}

int gAppDepthCalls = 0;
long long appDepth(id, SEL, id) {
  ++gAppDepthCalls;
  return 1;
}
int gAppDisableCalls = 0;
void appDisable(id, SEL) {
  ++gAppDisableCalls;
}

using Coordinator = Host<"TestCoordinator">;

TEST(AReplacementHook, NeverRunsTheAppsOwnImplementation) {
  ClassBuilder("TestCoordinator", "NSObject")
      .method<&appDepth>("depthWithFirst:", "q@:@")
      .method<&appDisable>("disableUpdates", "v@:")
      .build();
  // The first hook answers with a constant other than appDepth's 1, the second just returns.
  // Neither passes the call on, so both counters must stay 0.
  installSteps({
      Coordinator::hook<"depthWithFirst:", long long(id)>::returns<7LL>(),
      Coordinator::hook<"disableUpdates", void()>::returnsAtOnce(),
  });
  Ref<> coordinator = newInstance("TestCoordinator");
  EXPECT_EQ(msgSend<long long>(coordinator, "depthWithFirst:"_sel, coordinator.get()), 7);
  msgSend<void>(coordinator, "disableUpdates"_sel);
  EXPECT_EQ(gAppDepthCalls, 0);
  EXPECT_EQ(gAppDisableCalls, 0);
}

std::vector<std::string> gDeallocLog;
void cancelRegistrations(id) {
  gDeallocLog.push_back("cancel");
}
// Passes dealloc on to NSObject last, because the object must not be used once that has run.
void appDealloc(id self, SEL) {
  gDeallocLog.push_back("app dealloc");
  msgSendSuper<void>(objc_getClass("NSObject"), self, "dealloc"_sel);
}

using Tracked = Host<"TestTracked">;

TEST(ADeallocationHook, CancelsFirstThenRunsTheAppsDealloc) {
  ClassBuilder("TestTracked", "NSObject").method<&appDealloc>("dealloc", "v@:").build();
  installSteps({Tracked::hook<"dealloc", void()>::deallocation<cancelRegistrations>()});
  Ref<> tracked = newInstance("TestTracked");
  Weak<> watch(tracked);
  // This drops the only counted reference, so dealloc runs inside the assignment: first the
  // action, then appDealloc, then NSObject's.
  tracked = nullptr;
  EXPECT_EQ(gDeallocLog, (std::vector<std::string>{"cancel", "app dealloc"}));
  EXPECT_EQ(watch.lock().get(), nullptr);
}

// ---------------------------------------------------------------------------
// Inherited methods and absent classes.

void appBaseStep(id, SEL) {
  gLog.push_back("base");
}

using Derived = Host<"TestDerived">;

TEST(AHookOnAnInheritedMethod, ChangesOnlyTheHookedSubclass) {
  Class base = ClassBuilder("TestBase", "NSObject")
                   .method<&appBaseStep>("step", "v@:")
                   .method<&appFetchOndeck>("fetchOndeck", "v@:")
                   .build();
  // The subclass has no method of its own: step is found in TestBase. The hook must therefore give
  // the subclass its own implementation; changing the inherited method in place would also change
  // TestBase.
  ClassBuilder("TestDerived", base).build();
  installSteps({Derived::hook<"step", void()>::after<adapters::sendsFetchOndeck>()});

  gLog.clear();
  msgSend<void>(newInstance("TestDerived"), "step"_sel);
  EXPECT_EQ(gLog, (std::vector<std::string>{"base", "fetch"}));
  gLog.clear();
  msgSend<void>(newInstance("TestBase"), "step"_sel);
  EXPECT_EQ(gLog, (std::vector<std::string>{"base"}));
}

void neverCalled(id) {
  ADD_FAILURE() << "an action ran for a hook that was never installed";
}
Ref<> addedMethod(id self, SEL) {
  return self;
}

using Absent = Host<"TestAbsentClass">;
using Present = Host<"TestPresentClass">;

TEST(AnAdapterWhoseClassesAreAbsent, ChangesNothingAndLeavesItsSlotsEmpty) {
  ClassBuilder("TestPresentClass", "NSObject").method<&appBaseStep>("step", "v@:").build();
  using AbsentHook = Absent::hook<"step", void()>;
  using MissingSelector = Present::hook<"noSuchMethod", void()>;
  // Three steps name a class that does not exist; the last names a real class without the
  // selector. None may install, and trying them must not create the class.
  installSteps({
      AbsentHook::after<neverCalled>(),
      Absent::method<"added", addedMethod>("@@:"),
      Absent::property<"lastSentTrack", "setLastSentTrack:">(),
      MissingSelector::after<neverCalled>(),
  });
  EXPECT_EQ(AbsentHook::previous, nullptr);
  EXPECT_EQ(MissingSelector::previous, nullptr);
  EXPECT_EQ(objc_getClass("TestAbsentClass"), nullptr);
  Ref<> present = newInstance("TestPresentClass");
  EXPECT_FALSE(msgSend<BOOL>(present, "respondsToSelector:"_sel, "noSuchMethod"_sel));

  // Even called directly, a hook with an empty slot does nothing.
  auto replacement = reinterpret_cast<void (*)(id, SEL)>(AbsentHook::after<neverCalled>().imp);
  // A step carries its replacement function whether or not it is installed. With previous null,
  // the call must neither jump through that pointer nor run neverCalled.
  replacement(present, "step"_sel);
}

}  // namespace

namespace {

void appTakesInt(id, SEL, int) {
  gLog.push_back("app");
}

using OtherTypes = Host<"TestOtherTypes">;

TEST(AHookExpectingOtherTypes, LeavesTheAppsMethodAlone) {
  ClassBuilder("TestOtherTypes", "NSObject")
      .method<&appTakesInt>("setIndex:", "v@:i")
      .method<&appFetchOndeck>("fetchOndeck", "v@:")
      .build();
  // The app's method takes an int; this hook would read a 64-bit integer.
  using Mismatched = OtherTypes::hook<"setIndex:", void(long long)>;
  // The app declares v@:i and the hook expects v@:q, so the step is refused and previous stays
  // null.
  installSteps({Mismatched::after<adapters::sendsFetchOndeck>()});
  EXPECT_EQ(Mismatched::previous, nullptr);
  gLog.clear();
  msgSend<void>(newInstance("TestOtherTypes"), "setIndex:"_sel, 3);
  EXPECT_EQ(gLog, (std::vector<std::string>{"app"}));
}

}  // namespace

namespace {

// An action that leaves an argument Unused does not hold it: the app's own
// work may drop it, and only the arguments the action uses stay alive.
Weak<> gUnusedWatch;
bool gUnusedAliveAfterwards = true;
// The Unused type in the argument's place tells the hook not to hold it, so the action can learn
// the object's fate only from the weak reference.
void ignoreArgument(id, adapters::Unused) {
  gUnusedAliveAfterwards = gUnusedWatch.lock() != nullptr;
}

using UnusedPlayer = Host<"TestUnusedPlayer">;

TEST(AnAfterHook, HoldsNoArgumentItsActionLeavesUnused) {
  ClassBuilder("TestUnusedPlayer", "NSObject")
      .storage<Holder>()
      .method<&appDropCurrent>("changeFrom:", "v@:@")
      .build();
  installSteps({UnusedPlayer::hook<"changeFrom:", void(id)>::after<ignoreArgument>()});
  Ref<> player = newInstance("TestUnusedPlayer");
  auto* holder = reinterpret_cast<Holder*>(player.get());
  holder->current = newInstance("NSObject");
  gUnusedWatch = Weak<>(holder->current);
  // The setup is the one used with lookAtArgument, but here appDropCurrent clears the last
  // reference, so the object is gone before the action runs.
  msgSend<void>(player, "changeFrom:"_sel, holder->current.get());
  EXPECT_FALSE(gUnusedAliveAfterwards) << "the app's own work released it, and nothing held it";
}

}  // namespace
