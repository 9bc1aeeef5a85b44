/*
 * Answers image requests one after another on a single detached worker thread. request() queues a
 * job with its due time and wakes run(), which sleeps until the front job is due and then calls
 * its answer. lock_ guards the queue, the kept requests, the latency and running_. The worker and
 * waitIdle() share changed_, so each rechecks its own condition after a wake.
 */
#include "hosts/kit/image_service.h"

#include <utility>

namespace hosts {

ImageService& ImageService::shared() {
  // Deliberately never destroyed: the thread may be mid-answer at exit.
  static ImageService* service = new ImageService();
  return *service;
}

ImageService::ImageService() {
  std::thread worker([this] { run(); });
  threadId_ = worker.get_id();
  worker.detach();
}

void ImageService::request(ArtworkMode mode, Answer answer) {
  std::lock_guard<std::mutex> hold(lock_);
  if (mode == ArtworkMode::kNever) {
    kept_.push_back(std::move(answer));
    return;
  }
  jobs_.push_back(Job{std::chrono::steady_clock::now() + latency_, mode == ArtworkMode::kOk,
                      std::move(answer)});
  changed_.notify_all();
}

void ImageService::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (jobs_.empty()) {
      changed_.wait(hold);
      continue;
    }
    auto due = jobs_.front().due;
    // Only the front job counts: if the latency drops from 50 ms to 2 ms, a new job still waits
    // behind the older one.
    if (std::chrono::steady_clock::now() < due) {
      changed_.wait_until(hold, due);
      continue;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    // The answer runs without the lock, so it may call request() itself; running_ is already true,
    // so waitIdle() does not take an empty queue for idle.
    hold.unlock();
    job.answer(job.ok);
    job.answer = nullptr;  // release what the answer held before reporting idle
    hold.lock();
    running_ = false;
    changed_.notify_all();
  }
}

bool ImageService::waitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  // Called from within an answer, this can only time out, as running_ stays true until that answer
  // returns.
  return changed_.wait_for(hold, timeout, [this] { return jobs_.empty() && !running_; });
}

void ImageService::setLatency(std::chrono::milliseconds latency) {
  std::lock_guard<std::mutex> hold(lock_);
  latency_ = latency;
}

size_t ImageService::unansweredCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return kept_.size();
}

void ImageService::forgetPending() {
  std::vector<Answer> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    dropped.swap(kept_);
  }
  // Released here, outside the lock: they may hold the last reference to app objects.
}

bool ImageService::onDownloadThread() const {
  return std::this_thread::get_id() == threadId_;
}

}  // namespace hosts
