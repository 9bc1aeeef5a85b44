// One thread that runs jobs in the order they were handed over, with at
// most `capacity` of them waiting: the receiver's describing and printing,
// kept off the thread that answers the calls.
//
//   receiver::OrderedWriter writer(256, receiver::OrderedWriter::kBackground, 1ms,
//                                  [] { fflush(stdout); });
//   writer.push([] { print(...); });   // waits while `capacity` jobs wait already
//   writer.drain(2s);                  // until every job handed over has run
//
// A full queue makes push() wait rather than drop a job: nothing is lost
// from the output, and a reader that stops reading holds up the answering
// thread instead of letting the queue grow without end. The thread is woken
// only when it sleeps, so a burst of jobs costs one wake-up. After running
// jobs it lingers for a while before it sleeps: jobs pushed meanwhile wake
// nobody and are taken together when the linger ends, so steady traffic
// costs one wake-up per linger instead of one per job. Whenever it has run
// every job it was given, it calls `caughtUp` (the receiver flushes its
// output there, once per batch instead of once per line). A background
// writer runs at a lower priority than the rest of the process (nice 10),
// so that on a busy CPU its jobs wait for the threads that answer callers
// rather than delay them; a full queue still makes room for it. The
// destructor runs what is still waiting, then ends the thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace receiver {

class OrderedWriter {
 public:
  static constexpr bool kBackground = true;
  // At most `capacity` jobs wait; a background writer runs at a lower
  // priority; `linger` is how long it waits for more jobs before it sleeps;
  // `caughtUp`, if given, is called once the jobs given so far have run.
  explicit OrderedWriter(size_t capacity, bool background = false,
                         std::chrono::microseconds linger = {},
                         std::function<void()> caughtUp = {});
  ~OrderedWriter();
  OrderedWriter(const OrderedWriter&) = delete;
  OrderedWriter& operator=(const OrderedWriter&) = delete;

  // Hands a job over; waits while the queue is full. Not from a job.
  void push(std::function<void()> job);
  // Waits until every job handed over so far has run, and `caughtUp` after
  // them, for at most `bound`; whether they all have.
  bool drain(std::chrono::milliseconds bound);

 private:
  void run();

  const size_t capacity_;
  const bool background_;
  const std::chrono::microseconds linger_;
  const std::function<void()> caughtUp_;
  std::mutex mutex_;
  std::condition_variable work_;   // the thread waits here for jobs
  std::condition_variable space_;  // push() waits here for room, drain() for the end
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;   // a job, or caughtUp, is running now
  bool behind_ = false;    // jobs ran since caughtUp was last called
  bool sleeping_ = false;  // the thread waits for work, and is woken by the next push
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace receiver
