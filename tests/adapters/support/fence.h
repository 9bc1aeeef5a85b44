// Waits until everything already set going in the test process has run its
// course: notifications posted so far have reached their queues, the main
// queue has run what they and everything else queued there, and the apps'
// downloads have answered (each answer's send returned). Repeated until one
// pass changes nothing, so work that sets off more work is waited for too.
//
//   app.play(2);
//   ASSERT_TRUE(adapter_test::fence());   // nothing more is on its way
//   EXPECT_EQ(receiver.count(), 1u);
//
// A fence is a round trip through the process's own notifications, not a
// sleep: it returns as soon as the pipeline is drained. Threading: the test's
// main thread (it runs the main queue).
#pragma once

#include <chrono>

namespace adapter_test {

// False when something was still running at the deadline.
bool fence(std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace adapter_test
