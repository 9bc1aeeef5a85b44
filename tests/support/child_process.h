// Child processes for tests, under the names the tests use: a program with
// pipes to the test (its standard error is the test's own unless merged, so
// its messages show up in the test log), every wait with a deadline.
//
//   testsupport::ChildProcess peer(testsupport::programPath("bus-peer"), {"listen", "a.b"},
//                                  {.env = {"PLATFORM_ROOT=/tmp/x"}, .mergeStderr = true});
//   ASSERT_EQ(peer.readLine(5s), "ready");
//   peer.writeLine("quit");
//   EXPECT_EQ(peer.wait(5s), 0);
//
// The destructor kills the program if it still runs. See support/process.
#pragma once

#include "support/process/child.h"
#include "support/process/program_path.h"

namespace testsupport {

using ChildProcess = process::Child;
using process::programDirectory;
using process::programPath;

}  // namespace testsupport
