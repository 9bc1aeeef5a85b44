// Holds the host's download thread busy, so that requests made meanwhile wait
// behind it until release() (or the end of the scope).
//
//   HeldDownloads held;   // the app's artwork requests queue up from here
//   ...                   // make the home object go away
//   held.release();       // now the queued requests complete
#pragma once

#include <condition_variable>
#include <mutex>

#include "hosts/kit/image_service.h"

namespace adapter_test {

class HeldDownloads {
 public:
  HeldDownloads() {
    hosts::ImageService::shared().request(hosts::ArtworkMode::kOk, [this](bool) {
      std::unique_lock g(m_);
      cv_.wait(g, [this] { return released_; });
      done_ = true;
      cv_.notify_all();
    });
  }
  ~HeldDownloads() {
    release();
    std::unique_lock g(m_);
    cv_.wait(g, [this] { return done_; });  // the held request no longer uses this object
  }
  HeldDownloads(const HeldDownloads&) = delete;
  HeldDownloads& operator=(const HeldDownloads&) = delete;

  void release() {
    {
      std::lock_guard g(m_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;  // the held request may finish
  bool done_ = false;      // the held request has finished
};

}  // namespace adapter_test
