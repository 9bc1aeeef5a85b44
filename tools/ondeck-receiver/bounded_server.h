// An HTTP server (cpp-httplib's routing and answers) whose connections cost
// a bounded amount whatever the clients do.
//
//   receiver::BoundedServer server({});
//   server.Get("/", ...);                   // routes as on httplib::Server
//   server.bind_to_any_port("127.0.0.1");
//   std::thread t([&] { server.serve(); });
//   ...
//   server.stopServing(); t.join();
//
// A connection is taken by one thread that waits for the header blocks of
// every connection at once; only a request whose header block has come in
// full goes to a worker. So clients that send their headers slowly hold no
// worker, and a page's request is answered beside them. Bounds:
//   - the header block: at most maxHeaderBytes (answered 431), all of it
//     within headerDeadline of the connection (else closed with 408);
//   - connections waiting for their headers: at most maxWaiting; one more
//     closes the one that has waited longest;
//   - requests answered at once: `workers`; complete requests waiting for
//     one: at most maxQueued (more are answered 503);
//   - the body: a read past maxBodyBytes fails (httplib answers 413 first
//     when Content-Length says so).
// One request per connection (each answer says "Connection: close").
//
// Threading: serve() runs on one thread and starts the workers; handlers run
// on the workers. stopServing() may be called from any thread.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace receiver {

class BoundedServer : public httplib::Server {
 public:
  struct Limits {
    size_t maxHeaderBytes = 64 * 1024;
    std::chrono::milliseconds headerDeadline{10000};
    size_t maxWaiting = 128;
    size_t workers = 40;
    size_t maxQueued = 64;
    size_t maxBodyBytes = 16 * 1024;
    std::chrono::milliseconds ioTimeout{5000};  // each read or write of a worker
  };

  explicit BoundedServer(Limits limits);
  ~BoundedServer() override;

  // Serves on the socket bound with bind_to_port / bind_to_any_port until
  // stopServing(); returns once every worker has finished.
  void serve();
  void stopServing();
  bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

  // The socket of the connection the calling worker answers; -1 elsewhere.
  // An event stream watches it to notice at once that the page has gone.
  static int currentSocket();

 private:
  struct Job {
    int fd;
    std::string head;  // the header block, and whatever came after it
  };
  void work();
  // Answers `status` with a short body, at most what the socket takes now.
  static void refuse(int fd, int status, const std::string& reason);

  const Limits limits_;
  int wake_ = -1;  // eventfd: stopServing() wakes serve()
  std::mutex mutex_;
  std::condition_variable jobsReady_;
  std::deque<Job> jobs_;  // guarded by mutex_
  bool ending_ = false;   // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace receiver
