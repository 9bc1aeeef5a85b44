// The IPC center in one process: names, misuse, user infos of every call
// kind, return values, concurrent calls, the bounded wait, and the end of a
// center.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "tests/unit/ipc/ipc_test_support.h"

namespace {

using namespace ipctest;

// These tests run on the in-process transport.
[[maybe_unused]] const int kNoBus = (unsetenv("DBUS_SESSION_BUS_ADDRESS"), 0);

// Printing nil as "(nil)" lets the tables compare a missing object by plain string equality and
// keeps it apart from an object whose description is empty.
std::string str(id s) {
  return s ? NSDescription(s) : std::string("(nil)");
}

// The center itself is asked for the name, so a spy or a post built on the result uses the same
// name as the center's own calls.
Ref<> messageName(id c, const char* selector) {
  return msgSend<Ref<>>(c, "_messageNameForSelector:"_sel, sel_registerName(selector));
}

// The synchronous form of a call: it blocks until a reply comes or the call timeout passes. A nil
// result is ambiguous, since an action may answer nil and a timeout gives nil too;
// ipc::lastCallTimedOut() tells the two apart.
Ref<> call(id c, const char* selector, id args) {
  return msgSend<Ref<>>(c, "callExternalMethod:withArguments:"_sel, sel_registerName(selector),
                        args);
}

void addTarget(id c, id target, const char* selector) {
  msgSend<void>(c, "addTarget:action:"_sel, target, sel_registerName(selector));
}

// Runs f, which must raise ODIPCException; its reason.
template <class F>
std::string ipcReason(F&& f) {
  // An ObjCException of another name records a failure but still gives back its reason, so the
  // caller's comparison shows what was raised. When nothing is raised the failure is recorded
  // after the try block, and the test goes on.
  try {
    f();
  } catch (const ObjCException& e) {
    EXPECT_EQ(e.name(), "ODIPCException");
    return e.reason();
  }
  ADD_FAILURE() << "nothing was raised";
  return "";
}

// The timeout outlives a single test, so it is set to 5 s before each one and put back to the
// default afterwards. Tests that expect silence shorten it themselves and need no cleanup of their
// own.
class Center : public ::testing::Test {
 protected:
  void SetUp() override { ipc::setCallTimeout(5s); }
  void TearDown() override { ipc::setCallTimeout(ipc::kDefaultCallTimeout); }
};

TEST_F(Center, NamesMessagesAndRepliesAfterItsNameAndTheSelector) {
  struct Case {
    const char* name;      // row
    const char* center;    // the center's name
    const char* selector;  // the selector called
    const char* uuid;      // the call's UUID string
    const char* message;   // the message name expected
    const char* reply;     // the reply name expected
  } const kCases[] = {
      {"the register message keeps its colon", "se.quillstone.ondeck",
       "handleIncomingRegisterMessage:", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
       "ODCenter-se.quillstone.ondeck-handleIncomingRegisterMessage:",
       "ODCenter-se.quillstone.ondeck-handleIncomingRegisterMessage:-reply-"
       "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      {"next track", "se.quillstone.ondeck", "handleIncomingNextTrackMessage:", "U",
       "ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:",
       "ODCenter-se.quillstone.ondeck-handleIncomingNextTrackMessage:-reply-U"},
      {"no arguments", "c", "ping", "1", "ODCenter-c-ping", "ODCenter-c-ping-reply-1"},
      {"two parts", "a-b", "set:to:", "x", "ODCenter-a-b-set:to:", "ODCenter-a-b-set:to:-reply-x"},
  };
  // A message name is "ODCenter-", the center's name, "-" and the selector; a reply name adds
  // "-reply-" and the UUID. Center "a-b" with "set:to:" gives "ODCenter-a-b-set:to:", so dashes
  // and colons pass through unescaped.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<> c = center(row.center);
    EXPECT_EQ(str(msgSend<Ref<>>(c, "centerName"_sel)), row.center);
    EXPECT_EQ(str(messageName(c, row.selector)), row.message);
    EXPECT_EQ(str(msgSend<Ref<>>(c, "_messageReplyNameForSelector:uuid:"_sel,
                                 sel_registerName(row.selector), NSString::make(row.uuid))),
              row.reply);
  }
}

TEST_F(Center, MakesANewObjectForEveryName) {
  // Both centers are held at once. If the first were freed before the second was made, the second
  // could get the same address and the comparison would fail for no good reason.
  Ref<> a = center("same");
  Ref<> b = center("same");
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(msgSend<BOOL>(a, "isKindOfClass:"_sel, ODCenter::cls()));
}

TEST_F(Center, RefusesAMissingName) {
  struct Case {
    const char* name;
    const char* centerName;  // nullptr: nil
  } const kCases[] = {{"empty", ""}, {"nil", nullptr}};
  // The helper turns a null C string into a nil name and "" into an empty NSString, so the two
  // rows reach the center as different inputs and must still raise the same reason.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ipcReason([&] { center(row.centerName); }),
              "-[ODCenter initWithName:] - a center name must be supplied");
  }
}

TEST_F(Center, RefusesBadRegistrationsAndKeepsTheFirst) {
  Ref<> c = center("misuse");
  Target first, second;
  // Registered before the table runs, so that its last row finds the selector taken. That row uses
  // a different target, which shows that the selector alone makes a registration a duplicate.
  addTarget(c, first.object(), "constant:");
  struct Case {
    const char* name;
    id target;
    SEL action;
    const char* reason;
  } const kCases[] = {
      {"no action", second.object(), nullptr,
       "-[ODCenter addTarget:action:] - method cannot be null"},
      {"an action with an empty name", second.object(), sel_registerName(""),
       "-[ODCenter addTarget:action:] - method cannot be null"},
      {"no target", nil, "echo:"_sel, "-[ODCenter addTarget:action:] - target cannot be null"},
      {"no target and no action: the action is checked first", nil, nullptr,
       "-[ODCenter addTarget:action:] - method cannot be null"},
      {"registered twice", second.object(), sel_registerName("constant:"),
       "-[ODCenter addTarget:action:] - method already registered: constant:"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ipcReason([&] { msgSend<void>(c, "addTarget:action:"_sel, row.target, row.action); }),
              row.reason);
  }
  // The first registration is the one that answers, and it alone ran.
  EXPECT_EQ(str(call(c, "constant:", "x"_ns)), "constant");
  // One run comes from the single call above. Had a refused registration replaced the first
  // target, the counts would be 0 and 1 instead.
  EXPECT_EQ(first.count(), 1u);
  EXPECT_EQ(second.count(), 0u);
}

TEST_F(Center, RaisesForAMessageItDoesNotKnow) {
  Ref<> c = center("strangers");
  // The notification is built by hand and given straight to _messageReceived: rather than posted,
  // so the exception arises on this thread, inside ipcReason's try block.
  Ref<> notification =
      msgSend<Ref<>>(objc_getClass("NSNotification"), "notificationWithName:object:userInfo:"_sel,
                     "ODCenter-strangers-unknown:"_ns, nil, NSDictionary::make());
  EXPECT_EQ(ipcReason([&] { msgSend<void>(c, "_messageReceived:"_sel, notification); }),
            "-[ODCenter _messageReceived:] - unrecognised message: ODCenter-strangers-unknown:");
}

TEST_F(Center, PostsTheUserInfoOfEachKindOfCall) {
  // The form of a random (version 4) UUID in upper case: the third group starts with 4, and the
  // fourth with 8, 9, A or B.
  const std::regex uuidForm("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  Ref<> args = NSDictionary::of({{"app"_ns, "com.example"_ns}});
  enum class Kind { kOneWay, kWithReply, kCompletion };
  struct Case {
    const char* name;
    Kind kind;
    bool withArgs;
    const char* expectedKeys;  // the user info's keys, sorted, comma-separated
  } const kCases[] = {
      {"one-way, no arguments: the empty dictionary", Kind::kOneWay, false, ""},
      {"one-way with arguments", Kind::kOneWay, true, "args"},
      {"synchronous, no arguments: only the reply id", Kind::kWithReply, false, "replyUUID"},
      {"synchronous with arguments", Kind::kWithReply, true, "args,replyUUID"},
      {"completion, no arguments", Kind::kCompletion, false, "replyUUID"},
      {"completion with arguments", Kind::kCompletion, true, "args,replyUUID"},
  };
  // The synchronous rows would otherwise block for the fixture's 5 s each. A short bound is enough
  // because the spy looks at the request, which is sent before the wait begins.
  ipc::setCallTimeout(50ms);  // nobody answers these calls
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<> c = center("wire");
    // The spy has to listen before the call is made, as it hears nothing posted earlier. A new one
    // for each row starts from zero, so one notification is expected each time.
    Spy spy(messageName(c, "look:"));
    id a = row.withArgs ? args.get() : nil;
    switch (row.kind) {
      case Kind::kOneWay:
        msgSend<void>(c, "callExternalVoidMethod:withArguments:"_sel, "look:"_sel, a);
        break;
      case Kind::kWithReply:
        call(c, "look:", a);
        break;
      case Kind::kCompletion:
        msgSend<void>(c, "callExternalMethod:withArguments:completion:"_sel, "look:"_sel, a,
                      makeBlock<void(id)>([](id) {}));
        break;
    }
    // A one-way call gives no sign of its delivery, so the count is polled. Stopping here on
    // failure also protects the [0] below from reading an empty vector.
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    auto* userInfo = ns_cast<NSDictionary>(spy.userInfos()[0]);
    ASSERT_NE(userInfo, nullptr) << "the user info is a dictionary, never nil";
    // A set sorts the keys, because the iteration order of a dictionary is not something to rely
    // on: "replyUUID" and "args" join to "args,replyUUID" whichever comes first.
    std::set<std::string> keys;
    for (id key : *userInfo) keys.insert(str(key));
    std::string joined;
    for (const auto& k : keys) joined += (joined.empty() ? "" : ",") + k;
    EXPECT_EQ(joined, row.expectedKeys);
    if (row.withArgs) {
      EXPECT_TRUE(msgSend<BOOL>(userInfo->get("args"_ns), "isEqual:"_sel, args));
    }
    // The key comparison above has already settled whether an id should be present, so this checks
    // its form where there is one and passes over the one-way rows.
    if (id uuid = userInfo->get("replyUUID"_ns)) {
      EXPECT_TRUE(std::regex_match(str(uuid), uuidForm)) << str(uuid);
    }
  }
}

TEST_F(Center, AnswersWithTheActionsReturnValue) {
  Ref<> callee = center("answers");
  Target target;
  for (const char* action : {"echo:", "nothing:", "nilResult:", "noArgument", "constant:"}) {
    addTarget(callee, target.object(), action);
  }
  // A second center of the same name makes the calls. It has no registrations, so an answer can
  // only have come from the callee by way of notifications.
  Ref<> caller = center("answers");
  Ref<> data = NSData::make(std::vector<uint8_t>{1, 2, 3});
  Ref<> nested = NSDictionary::of({{"list"_ns, NSArray::of({"a"_ns, NSNumber::withBool(true)})}});
  struct Case {
    const char* name;
    const char* action;
    id args;
    const char* result;  // the description of what the call returns; "(nil)" for nil
  } const kCases[] = {
      {"an object comes back", "echo:", "hello"_ns, "hello"},
      {"data comes back equal", "echo:", data, "{length = 3, bytes = 0x010203}"},
      {"a method returning nothing gives nil", "nothing:", "x"_ns, "(nil)"},
      {"a method returning nil gives nil", "nilResult:", "x"_ns, "(nil)"},
      {"echo of no arguments gives nil", "echo:", nil, "(nil)"},
      {"an action without an argument", "noArgument", nil, "no argument"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(str(call(caller, row.action, row.args)), row.result);
    // Several rows expect nil, which is also what a timed-out call returns. Without this check a
    // center that never answered would pass them.
    EXPECT_FALSE(ipc::lastCallTimedOut());
  }
  // A nested value arrives equal, not just alike.
  Ref<> back = call(caller, "echo:", nested);
  EXPECT_TRUE(msgSend<BOOL>(back, "isEqual:"_sel, nested));
}

// An action is called as the target answers when the call comes: a hook
// installed after registration, or a method a subclass gains, is what runs.
Ref<> answerPlain(id, SEL, id a) {
  return a;
}
Ref<> answerHooked(id, SEL, id) {
  return "hooked"_ns;
}
Ref<> answerOverride(id, SEL, id) {
  return "override"_ns;
}

TEST_F(Center, RunsTheActionTheTargetHasWhenTheCallComes) {
  Class base = ClassBuilder("IPCTestChangingBase", "NSObject")
                   .method<&answerPlain>("answer:", "@@:@")
                   .build();
  // The subclass starts without an "answer:" of its own, so the first two calls resolve to the
  // base class. It also leaves room for class_addMethod below, which refuses to add a selector the
  // class itself already defines.
  Class sub = ClassBuilder("IPCTestChangingSub", base).build();
  Ref<> target = msgSend<Ref<>>(sub, "new"_sel);
  Ref<> callee = center("changing");
  msgSend<void>(callee, "addTarget:action:"_sel, target, "answer:"_sel);
  Ref<> caller = center("changing");
  EXPECT_EQ(str(call(caller, "answer:", "plain"_ns)), "plain");
  // The base method is changed after registration and after a first call. A center that had kept
  // the function pointer from either moment would still answer "plain".
  method_setImplementation(class_getInstanceMethod(base, "answer:"_sel), imp<&answerHooked>());
  EXPECT_EQ(str(call(caller, "answer:", "plain"_ns)), "hooked");
  // The new method shadows the hooked one without touching it. A center that looked the method up
  // once in the base class would go on answering "hooked".
  class_addMethod(sub, "answer:"_sel, imp<&answerOverride>(), "@@:@");
  EXPECT_EQ(str(call(caller, "answer:", "plain"_ns)), "override");
}

TEST_F(Center, RunsAnActionThatTakesAnArgumentWithNilWhenTheCallHasNone) {
  Ref<> c = center("nil-args");
  Target target;
  addTarget(c, target.object(), "nothing:");
  call(c, "nothing:", nil);
  // The count is asserted before the record is read, since taken()[0] needs at least one entry.
  ASSERT_EQ(target.count(), 1u);
  EXPECT_EQ(target.taken()[0].argument.get(), nil);
}

TEST_F(Center, RepliesWithAnEmptyDictionaryOrNotAtAll) {
  Ref<> c = center("replies");
  Target target;
  for (const char* action : {"echo:", "nothing:", "nilResult:"})
    addTarget(c, target.object(), action);
  struct Case {
    const char* name;
    const char* action;
    const char* replyUUID;  // nullptr: the call carries none
    bool replies;
    const char* returnValue;  // nullptr: the reply holds no "returnValue"
  } const kCases[] = {
      {"an object", "echo:", "R1", true, "ping"},
      {"nothing", "nothing:", "R2", true, nullptr},
      {"nil", "nilResult:", "R3", true, nullptr},
      {"one-way: no reply although the action returns a value", "echo:", nullptr, false, nullptr},
      {"an empty reply id: no reply", "echo:", "", false, nullptr},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // A row without an id still needs a name to listen on. It uses the reply name built from an
    // empty id, so that a reply sent without looking at the id would be heard.
    const char* uuid = row.replyUUID ? row.replyUUID : "";
    Ref<> replyName = msgSend<Ref<>>(c, "_messageReplyNameForSelector:uuid:"_sel,
                                     sel_registerName(row.action), NSString::make(uuid));
    Spy replies(replyName);
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::make();
    userInfo->set("args"_ns, "ping"_ns);
    // The null row leaves the key out altogether, while the last row stores an empty string under
    // it, so a missing id and an empty one are tested as separate cases.
    if (row.replyUUID) userInfo->set("replyUUID"_ns, NSString::make(row.replyUUID));
    size_t before = target.count();
    // Posting directly lets the row choose the reply id, which the center's own call methods take
    // no argument for.
    post(messageName(c, row.action), userInfo);
    // A marker call behind it: when the marker is answered, the call has been handled.
    call(c, "echo:", "marker"_ns);
    // Two more runs: the posted call and the marker. The marker's reply does not disturb the spy
    // even in the "echo:" rows, because its name ends in a UUID of its own.
    ASSERT_EQ(target.count(), before + 2);
    ASSERT_EQ(replies.count(), row.replies ? 1u : 0u);
    if (!row.replies) continue;
    auto* reply = ns_cast<NSDictionary>(replies.userInfos()[0]);
    ASSERT_NE(reply, nullptr);
    // A method that returns nothing and one that returns nil look the same to the caller: the
    // reply is sent, so the wait ends, but it has no "returnValue" key.
    if (row.returnValue) {
      EXPECT_EQ(reply->count(), 1u);
      EXPECT_EQ(str(reply->get("returnValue"_ns)), row.returnValue);
    } else {
      EXPECT_EQ(reply->count(), 0u) << "the empty dictionary";
    }
  }
}

TEST_F(Center, RunsButDoesNotAnswerACallWhoseReplyIdIsUnusable) {
  Ref<> c = center("odd-ids");
  Target target;
  addTarget(c, target.object(), "echo:");
  struct Case {
    const char* name;
    // Both values are property list types that a user info can hold, but neither is a string,
    // which is what a reply name is made from.
    Ref<> replyUUID;
  } const kCases[] = {
      {"a number", NSNumber::withLongLong(7)},
      {"data", NSData::make(std::vector<uint8_t>{'A'})},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    size_t before = target.count();
    post(messageName(c, "echo:"),
         NSDictionary::of({{"args"_ns, "x"_ns}, {"replyUUID"_ns, row.replyUUID}}));
    call(c, "echo:", "marker"_ns);  // answered, so the odd call was handled before it
    EXPECT_EQ(target.count(), before + 2) << "the action ran for both";
  }
}

TEST_F(Center, GivesEachConcurrentCallItsOwnReply) {
  Ref<> callee = center("crowd");
  Target target;
  addTarget(callee, target.object(), "echo:");
  // 8 threads with 50 calls each make 400 calls on one center name and one selector, so their
  // replies differ in nothing but the UUID.
  constexpr int kThreads = 8, kCalls = 50;
  // The threads just tally what went wrong, and the expectations are checked once, on the test's
  // own thread. A missing reply is counted apart from a wrong one, as the first points to a
  // timeout and the second to mixed-up replies.
  std::atomic<int> wrong{0}, missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Ref<> c = center("crowd");
      for (int i = 0; i < kCalls; ++i) {
        // Thread 3 sends "3/7" for its call number 7. No two calls share a value, so a reply that
        // belongs to another call shows up as a mismatch.
        std::string mine = std::to_string(t) + "/" + std::to_string(i);
        Ref<> back = call(c, "echo:", NSString::make(mine));
        if (!back) {
          ++missing;
        } else if (str(back) != mine) {
          ++wrong;
        }
      }
    });
  }
  // Joining before the checks makes the tallies final. It also keeps the locals that the threads
  // captured by reference alive until the last thread is done with them.
  for (auto& th : threads) th.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(target.count(), size_t{kThreads * kCalls});
}

TEST_F(Center, CallsEachCompletionOnceOffTheCallingThread) {
  Ref<> callee = center("completions");
  Target target;
  addTarget(callee, target.object(), "echo:");
  struct Got {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> calls;
  };
  // Each block holds its own share of the storage, so a completion that runs after the test has
  // given up and returned still writes to live memory.
  auto got = std::make_shared<Got>();
  Ref<> caller = center("completions");
  for (const char* value : {"first", "second"}) {
    msgSend<void>(caller, "callExternalMethod:withArguments:completion:"_sel, "echo:"_sel,
                  NSString::make(value), makeBlock<void(id)>([got](id v) {
                    std::lock_guard lock(got->mutex);
                    got->calls.emplace_back(str(v), std::this_thread::get_id());
                  }));
  }
  // The calling center may go: each reply observer lives on its own.
  caller = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(got->mutex);
    return got->calls.size() == 2;
  }));
  call(callee, "echo:", "marker"_ns);  // had a completion run twice, it would have by now
  std::lock_guard lock(got->mutex);
  ASSERT_EQ(got->calls.size(), 2u);
  // The two completions may run in either order, so the values are compared without order. A
  // multiset still counts duplicates: "first" twice would not equal the expected pair.
  std::multiset<std::string> values{got->calls[0].first, got->calls[1].first};
  EXPECT_EQ(values, (std::multiset<std::string>{"first", "second"}));
  for (const auto& c : got->calls) EXPECT_NE(c.second, std::this_thread::get_id());
}

TEST_F(Center, GivesUpWhenNobodyAnswersAndIgnoresALateReply) {
  ipc::setCallTimeout(30ms);
  Ref<> c = center("silent");
  Spy calls(messageName(c, "echo:"));
  EXPECT_EQ(call(c, "echo:", "anyone?"_ns).get(), nil);
  EXPECT_TRUE(ipc::lastCallTimedOut());
  // The late reply finds no observer and changes nothing.
  ASSERT_TRUE(waitUntil([&] { return calls.count() == 1; }));
  // The UUID is made inside the call, so the recorded user info is where the test learns it and
  // can build the name of the reply that the caller was waiting for.
  auto* userInfo = ns_cast<NSDictionary>(calls.userInfos()[0]);
  ASSERT_NE(userInfo, nullptr);
  Ref<> replyName = msgSend<Ref<>>(c, "_messageReplyNameForSelector:uuid:"_sel, "echo:"_sel,
                                   userInfo->get("replyUUID"_ns));
  // This spy proves that the late reply was delivered before the test moves on; otherwise the last
  // call could run ahead of it and show nothing.
  Spy late(replyName);
  post(replyName, NSDictionary::of({{"returnValue"_ns, "too late"_ns}}));
  ASSERT_TRUE(waitUntil([&] { return late.count() == 1; }));
  // The next call on this thread answers normally again.
  Target target;
  // The target is registered only at this point, which is why the first call had nobody to answer
  // it.
  addTarget(c, target.object(), "echo:");
  ipc::setCallTimeout(5s);
  EXPECT_EQ(str(call(c, "echo:", "now"_ns)), "now");
  // The flag speaks of the latest call, so a call that is answered has to clear what the timeout
  // left behind.
  EXPECT_FALSE(ipc::lastCallTimedOut());
}

TEST_F(Center, SetsTheBoundThroughTheClass) {
  // The class methods take and give seconds as a double, while the C++ functions use a duration:
  // 0.25 s is 250 ms. A quarter is exact in binary, so the conversion has nothing to round.
  msgSend<void>(ODCenter::cls(), "setCallTimeout:"_sel, 0.25);
  EXPECT_EQ(ipc::callTimeout(), 250ms);
  EXPECT_DOUBLE_EQ(msgSend<double>(ODCenter::cls(), "callTimeout"_sel), 0.25);
}

TEST_F(Center, LetsAnExceptionLeaveAndPostsNoReply) {
  Ref<> c = center("failing");
  Target target;
  for (const char* action : {"raise:", "missing:", "noArgument", "echo:"})
    addTarget(c, target.object(), action);
  struct Case {
    const char* name;
    const char* action;
    const char* exception;  // the name of what leaves _messageReceived:
    size_t runs;            // how many times the target ran
  } const kCases[] = {
      {"the action raises", "raise:", "IPCTestFailure", 1},
      {"the target lacks the action", "missing:", "NSInvalidArgumentException", 0},
      {"an argument for an action that takes none", "noArgument", "NSInvalidArgumentException", 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    size_t before = target.count();
    // The notification carries both arguments and a reply id, so a reply would be due if the
    // action ended normally. Its absence can then be put down to the exception.
    Ref<> notification =
        msgSend<Ref<>>(objc_getClass("NSNotification"), "notificationWithName:object:userInfo:"_sel,
                       messageName(c, row.action), nil,
                       NSDictionary::of({{"args"_ns, "x"_ns}, {"replyUUID"_ns, "F1"_ns}}));
    Spy replies(msgSend<Ref<>>(c, "_messageReplyNameForSelector:uuid:"_sel,
                               sel_registerName(row.action), "F1"_ns));
    try {
      msgSend<void>(c, "_messageReceived:"_sel, notification);
      ADD_FAILURE() << "nothing left _messageReceived:";
    } catch (const ObjCException& e) {
      EXPECT_EQ(e.name(), row.exception);
    }
    // "raise:" records its run before raising, hence 1; the other two fail before any code of the
    // target is entered, hence 0. The count is taken before the marker, whose "echo:" adds a run.
    EXPECT_EQ(target.count(), before + row.runs);
    call(c, "echo:", "marker"_ns);  // answered after anything posted before it
    EXPECT_EQ(replies.count(), 0u);
  }
}

TEST_F(Center, StopsAnsweringAndReleasesItsTargetsWhenItEnds) {
  Weak<> weakTarget;
  Ref<> caller = center("ending");
  {
    // The target is declared before the callee and so destroyed after it. When the block ends, the
    // test's own reference and the callee are both gone, and the weak reference tells whether
    // anything else still holds the object.
    Target target;
    weakTarget = Weak<>(target.object());
    Ref<> callee = center("ending");
    addTarget(callee, target.object(), "echo:");
    // An answered call first shows that the registration worked, so the silence below comes from
    // the end of the callee and not from a bad setup.
    EXPECT_EQ(str(call(caller, "echo:", "alive"_ns)), "alive");
  }
  EXPECT_EQ(weakTarget.lock().get(), nil) << "the center owned the target, and let it go";
  ipc::setCallTimeout(30ms);
  EXPECT_EQ(call(caller, "echo:", "anyone?"_ns).get(), nil);
  EXPECT_TRUE(ipc::lastCallTimedOut());
}

TEST_F(Center, RunsEveryCenterOfTheNameAndTakesTheFirstReply) {
  Ref<> one = center("twins"), two = center("twins");
  Target a, b;
  addTarget(one, a.object(), "constant:");
  addTarget(two, b.object(), "constant:");
  // The marker's action is registered on one of the twins alone, so the marker has a single reply
  // to wait for.
  addTarget(one, a.object(), "echo:");
  Ref<> caller = center("twins");
  EXPECT_EQ(str(call(caller, "constant:", "x"_ns)), "constant");
  // Both answer every call; each completion still runs once.
  constexpr int kCalls = 50;
  auto completions = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kCalls; ++i) {
    msgSend<void>(caller, "callExternalMethod:withArguments:completion:"_sel, "constant:"_sel,
                  "x"_ns, makeBlock<void(id)>([completions](id) { ++*completions; }));
  }
  // Each target should reach 51 runs: the 50 calls of the loop and the synchronous call before it,
  // which both centers ran as well.
  ASSERT_TRUE(waitUntil([&] { return a.count() == kCalls + 1 && b.count() == kCalls + 1; }));
  // The wait accepts more than 50 on purpose. A completion that ran twice would pass here and be
  // caught by the exact comparison after the marker.
  ASSERT_TRUE(waitUntil([&] { return completions->load() >= kCalls; }));
  call(caller, "echo:", "marker"_ns);  // every second reply was delivered before this one
  EXPECT_EQ(completions->load(), kCalls);
}

}  // namespace
