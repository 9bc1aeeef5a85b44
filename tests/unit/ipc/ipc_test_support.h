// Helpers for the IPC center's tests: a target whose actions record what
// they got, a spy on distributed notifications, and waiting with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"

namespace ipctest {

using namespace std::chrono_literals;

// Polls `done` until it holds or `deadline` passes; its last answer.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 5s);

// One call that an action took.
struct Taken {
  std::string action;      // the selector's name
  Ref<> argument;          // what it was given (nil when none)
  std::thread::id thread;  // where it ran
};

// A runtime object of class IPCTestTarget, whose actions record each call:
//   echo:        returns its argument
//   nothing:     returns nothing
//   nilResult:   returns nil
//   noArgument   takes nothing, returns "no argument"
//   raise:       raises an NSException named "IPCTestFailure"
//   constant:    returns "constant"
class Target {
 public:
  Target();
  ~Target();
  id object() const { return object_; }
  std::vector<Taken> taken() const;
  size_t count() const;

 private:
  Ref<> object_;
};

// Records the user infos of every distributed notification of one name.
class Spy {
 public:
  explicit Spy(id name);
  ~Spy();
  std::vector<Ref<>> userInfos() const;
  size_t count() const;

 private:
  Ref<> center_;
  Ref<> token_;
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The default distributed notification center.
Ref<> distributedCenter();
// A new center of that name (raises like centerNamed:).
Ref<> center(const char* name);
// Posts a distributed notification with object nil.
void post(id name, id userInfo);

}  // namespace ipctest
