// The apps' download thread: image loaders of the simulated apps hand it their
// requests, and it answers each one later, on itself, in the order asked.
//
//   hosts::ImageService::shared().request(mode, [=](bool ok) {
//     ... store the picture when ok, then call the app's completion ...
//   });
//   hosts::ImageService::shared().waitIdle(std::chrono::seconds(2));
//
// A request made in ArtworkMode::kNever is kept and never answered (its
// function, and what it holds, are released by forgetPending()).
//
// Threading: any thread may make requests; answers run on the download thread,
// never on the thread that asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/kit/host_app.h"

namespace hosts {

class ImageService {
 public:
  using Answer = std::function<void(bool ok)>;

  // The one service of the process (made on first use, never torn down, so
  // requests still pending at exit are harmless).
  static ImageService& shared();

  // Answers `answer(mode == kOk)` on the download thread after the latency;
  // in kNever mode keeps it unanswered.
  void request(ArtworkMode mode, Answer answer);
  // Waits until every request answered so far or due has run (kept kNever
  // requests do not count). False when the timeout passed first.
  bool waitIdle(std::chrono::milliseconds timeout);
  // How long a download takes (default 2 ms).
  void setLatency(std::chrono::milliseconds latency);
  // Requests kept unanswered in kNever mode.
  size_t unansweredCount() const;
  // Releases the kept requests without answering them.
  void forgetPending();
  // Whether the calling thread is the download thread.
  bool onDownloadThread() const;

 private:
  struct Job {
    std::chrono::steady_clock::time_point due;  // when the download "finishes"
    bool ok;                                    // whether it brings a picture
    Answer answer;                              // the app's continuation
  };
  ImageService();
  void run();

  mutable std::mutex lock_;
  std::condition_variable changed_;  // a job arrived, or one finished
  std::deque<Job> jobs_;             // waiting, in request order
  std::vector<Answer> kept_;         // never to be answered
  bool running_ = false;             // a job's answer is running now
  std::chrono::milliseconds latency_{2};
  std::thread::id threadId_;
};

}  // namespace hosts
