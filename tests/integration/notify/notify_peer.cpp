// A process on the bus for the notification integration tests; it reports
// on standard output, one line per event.
//
//   notify-peer post-samples NAME     post the sample user info on NAME (object
//                                     "se.example.sender") and exit
//   notify-peer check-samples NAME    print "ready"; on NAME print "equal" or
//                                     "different <description>", then exit
//   notify-peer darwin NAME FENCE     register NAME and FENCE with notify on the main
//                                     queue; print "ready", then "handled" (with "main"
//                                     or "not-main") per NAME and "fence" per FENCE;
//                                     stdin: "cancel" cancels NAME, "quit" ends
//   notify-peer raising NAME          observers of NAME that raise, then one that
//                                     prints "got"; print "ready"; stdin: "quit" ends
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "notify/notify.h"
#include "objc/class_builder.h"
#include "tests/integration/notify/sample_user_info.h"
#include "tests/integration/notify/settle.h"

namespace {

std::mutex outMutex;

void say(const std::string& line) {
  std::lock_guard lock(outMutex);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

NSDistributedNotificationCenter* center() {
  return NSDistributedNotificationCenter::defaultCenter();
}

Ref<> observe(id name, id queue, std::function<void(NSNotification*)> f) {
  Ref<Block> b = makeBlock<void(id)>([f = std::move(f)](id n) { f(ns_cast<NSNotification>(n)); });
  return msgSend<Ref<>>(center(), "addObserverForName:object:queue:usingBlock:"_sel, name, nil,
                        queue, b.get());
}

int postSamples(const std::string& name) {
  msgSend<void>(center(), "postNotificationName:object:userInfo:"_sel, NSString::make(name),
                "se.example.sender"_ns, notifytest::sampleUserInfo());
  return 0;
}

int checkSamples(const std::string& name) {
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  Ref<> token = observe(NSString::make(name), nil, [done](NSNotification* n) {
    bool same = notifytest::strictlyEqual(n->userInfo, notifytest::sampleUserInfo()) &&
                ns_cast<NSString>(n->object) &&
                ns_cast<NSString>(n->object)->str() == "se.example.sender";
    say(same ? "equal"
             : "different " + NSDescription(n->userInfo) + " object " + NSDescription(n->object));
    dispatch_semaphore_signal(done);
  });
  say(notifytest::settle() ? "ready" : "not settled");
  if (dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 20 * NSEC_PER_SEC)) != 0) {
    say("timeout");
    return 1;
  }
  msgSend<void>(center(), "removeObserver:"_sel, token);
  return 0;
}

// Reads commands on a thread of its own and hands them to the main queue.
void readCommands(std::function<void(const std::string&)> onCommand) {
  std::thread([onCommand = std::move(onCommand)] {
    std::string line;
    while (std::getline(std::cin, line)) {
      dispatch_async(dispatch_get_main_queue(), [onCommand, line] { onCommand(line); });
      if (line == "quit") return;
    }
    dispatch_async(dispatch_get_main_queue(), [] { dispatch_main_stop(); });
  }).detach();
}

int darwin(const std::string& name, const std::string& fence) {
  int token = NOTIFY_TOKEN_INVALID;
  Ref<Block> handler = makeBlock<void(int)>([&token](int t) {
    say(std::string("handled ") + (dispatch_is_main_queue() ? "main" : "not-main") +
        (t == token ? " own-token" : " other-token"));
  });
  if (notify_register_dispatch(name.c_str(), &token, dispatch_get_main_queue(), handler.get()) !=
      NOTIFY_STATUS_OK) {
    say("register failed");
    return 1;
  }
  int fenceToken;
  notify_register_dispatch(fence.c_str(), &fenceToken, dispatch_get_main_queue(),
                           std::function<void(int)>([](int) { say("fence"); }));
  readCommands([&token](const std::string& command) {
    if (command == "cancel") {
      say("cancelled " + std::to_string(notify_cancel(token)));
    } else if (command == "quit") {
      dispatch_main_stop();
    }
  });
  say(notifytest::settleDarwin() ? "ready" : "not settled");
  dispatch_main();
  return 0;
}

void raiseFrom(const char* where) {
  NSRaise(NSGenericException, std::string("raised ") + where);
}

struct Raiser : objc_object {
  static void noted(Raiser*, SEL, id) { raiseFrom("by a selector observer"); }
};

int raising(const std::string& name) {
  Ref<NSString> n = NSString::make(name);
  Ref<> direct = observe(n, nil, [](NSNotification*) { raiseFrom("on the delivery thread"); });
  Ref<NSOperationQueue> q = NSOperationQueue::make();
  Ref<> queued = observe(n, q, [](NSNotification*) { raiseFrom("on an operation queue"); });
  Class raiserClass = ClassBuilder("PeerRaiser", "NSObject")
                          .storage<Raiser>()
                          .method<&Raiser::noted>("noted:", "v@:@")
                          .build();
  Ref<> raiser = class_createInstance(raiserClass, 0);
  msgSend<void>(center(), "addObserver:selector:name:object:"_sel, raiser, "noted:"_sel, n, nil);
  std::atomic<int> got{0};
  // Last, on a serial queue so that its lines come after the raising ones ran.
  Ref<NSOperationQueue> after = NSOperationQueue::make();
  after->setMaxConcurrent(1);
  Ref<> good = observe(n, after, [&got, q](NSNotification*) {
    q->waitUntilAllOperationsAreFinished();
    say("got " + std::to_string(got.fetch_add(1) + 1));
  });
  readCommands([](const std::string& command) {
    if (command == "quit") dispatch_main_stop();
  });
  say(notifytest::settle() ? "ready" : "not settled");
  dispatch_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "post-samples" && argc == 3) return postSamples(argv[2]);
  if (mode == "check-samples" && argc == 3) return checkSamples(argv[2]);
  if (mode == "darwin" && argc == 4) return darwin(argv[2], argv[3]);
  if (mode == "raising" && argc == 3) return raising(argv[2]);
  std::fprintf(stderr, "usage: notify-peer post-samples|check-samples|darwin|raising ...\n");
  return 2;
}
