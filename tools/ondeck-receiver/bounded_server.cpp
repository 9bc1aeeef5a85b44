#include "tools/ondeck-receiver/bounded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace receiver {
namespace {

using Clock = std::chrono::steady_clock;

thread_local int tCurrentSocket = -1;

int millisUntil(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

void ipAndPort(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

// A worker's connection: the header block read already, then the socket,
// each read and write with a timeout, the body bounded.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string head, const BoundedServer::Limits& limits)
      : fd_(fd), head_(std::move(head)), limits_(limits) {}

  bool is_readable() const override {
    return at_ < head_.size() || waitFor(fd_, POLLIN, limits_.ioTimeout);
  }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, limits_.ioTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (at_ < head_.size()) {
      size_t n = std::min(size, head_.size() - at_);
      std::memcpy(ptr, head_.data() + at_, n);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    if (bodyRead_ >= limits_.maxBodyBytes) return -1;
    size = std::min(size, limits_.maxBodyBytes - bodyRead_);
    if (!waitFor(fd_, POLLIN, limits_.ioTimeout)) return -1;
    ssize_t n;
    do {
      n = ::recv(fd_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) bodyRead_ += static_cast<size_t>(n);
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!waitFor(fd_, POLLOUT, limits_.ioTimeout)) return -1;
    ssize_t n;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ipAndPort(a, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ipAndPort(a, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::string head_;
  size_t at_ = 0;
  size_t bodyRead_ = 0;
  const BoundedServer::Limits& limits_;
};

// A connection whose header block has not come in full yet.
struct Waiting {
  int fd;
  Clock::time_point deadline;
  std::string head;
};

// Where the header block ends in `head` (after its blank line), or npos.
size_t headerEnd(const std::string& head, size_t from) {
  size_t at = head.find("\r\n\r\n", from);
  if (at != std::string::npos) return at + 4;
  at = head.find("\n\n", from);  // a client that ends lines with LF alone
  return at == std::string::npos ? at : at + 2;
}

// One request from memory, its answer dropped.
class CannedRequest : public httplib::Stream {
 public:
  explicit CannedRequest(std::string text) : text_(std::move(text)) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, text_.size() - at_);
    std::memcpy(ptr, text_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string text_;
  size_t at_ = 0;
};

// httplib builds some of its tables on first use, in function-local statics:
// the set of methods a request line is checked against is one. It builds
// them safely when several threads come at once, but libcpp-httplib is not
// built with ThreadSanitizer, so the tool cannot see the check each later
// call makes, and takes a worker's reading of a table that another worker
// built for a data race. So one request goes through a server of its own
// (no routes, nothing logged) on the thread that then starts the workers:
// the tables are built before any worker exists.
void buildLibraryTables() {
  struct Parser : httplib::Server {
    void parse(httplib::Stream& stream) {
      bool closed = false;
      process_request(stream, true, closed, nullptr);
    }
  };
  CannedRequest request("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  Parser().parse(request);
}

}  // namespace

BoundedServer::BoundedServer(Limits limits) : limits_(limits) {
  set_payload_max_length(limits_.maxBodyBytes);
  set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.ioTimeout));
  set_write_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.ioTimeout));
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BoundedServer::~BoundedServer() {
  if (wake_ >= 0) ::close(wake_);
}

int BoundedServer::currentSocket() {
  return tCurrentSocket;
}

void BoundedServer::stopServing() {
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void BoundedServer::refuse(int fd, int status, const std::string& reason) {
  const char* phrase = status == 408   ? "Request Timeout"
                       : status == 431 ? "Request Header Fields Too Large"
                                       : "Service Unavailable";
  std::string body = "{\"error\":\"" + reason + "\"}";
  std::string answer =
      "HTTP/1.1 " + std::to_string(status) + " " + phrase +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

void BoundedServer::serve() {
  int listener = svr_sock_;
  if (listener == INVALID_SOCKET || wake_ < 0) return;
  ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
  // httplib listens with a backlog of 5: a burst of connections beyond it
  // would wait a second each for their SYN to be sent again.
  ::listen(listener, SOMAXCONN);
  buildLibraryTables();
  for (size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });

  std::deque<Waiting> waiting;  // oldest first
  std::vector<pollfd> polled;
  bool stop = false;
  while (!stop) {
    polled.clear();
    polled.push_back({wake_, POLLIN, 0});
    polled.push_back({listener, POLLIN, 0});
    Clock::time_point soonest = Clock::now() + std::chrono::seconds(60);
    for (const Waiting& w : waiting) {
      polled.push_back({w.fd, POLLIN, 0});
      soonest = std::min(soonest, w.deadline);
    }
    int r = ::poll(polled.data(), polled.size(), millisUntil(soonest));
    if (r < 0 && errno != EINTR) break;
    if (polled[0].revents) break;

    // Reads what came on each waiting connection; hands over the complete.
    std::deque<Waiting> still;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Waiting& w = waiting[i];
      short revents = polled[i + 2].revents;
      if (revents == 0) {
        if (Clock::now() >= w.deadline) {
          refuse(w.fd, 408, "the request's headers did not come in time");
        } else {
          still.push_back(std::move(w));
        }
        continue;
      }
      char buffer[16 * 1024];
      ssize_t n = ::recv(w.fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        still.push_back(std::move(w));
        continue;
      }
      if (n <= 0) {
        ::close(w.fd);
        continue;
      }
      size_t from = w.head.size() >= 3 ? w.head.size() - 3 : 0;
      w.head.append(buffer, static_cast<size_t>(n));
      size_t end = headerEnd(w.head, from);
      if (end == std::string::npos ? w.head.size() > limits_.maxHeaderBytes
                                   : end > limits_.maxHeaderBytes) {
        refuse(w.fd, 431,
               "the request's headers are larger than " +
                   std::to_string(limits_.maxHeaderBytes / 1024) + " KiB");
        continue;
      }
      if (end == std::string::npos) {
        still.push_back(std::move(w));
        continue;
      }
      std::unique_lock lock(mutex_);
      if (jobs_.size() >= limits_.maxQueued) {
        lock.unlock();
        refuse(w.fd, 503, "the receiver is busy; try again");
        continue;
      }
      jobs_.push_back({w.fd, std::move(w.head)});
      lock.unlock();
      jobsReady_.notify_one();
    }
    waiting.swap(still);

    if (polled[1].revents) {
      for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !waiting.empty()) {
          // Out of descriptors: the connection that has waited longest goes.
          ::close(waiting.front().fd);
          waiting.pop_front();
          continue;
        }
        if (fd < 0) break;
        if (waiting.size() >= limits_.maxWaiting) {
          refuse(waiting.front().fd, 408, "the request's headers did not come in time");
          waiting.pop_front();
        }
        waiting.push_back({fd, Clock::now() + limits_.headerDeadline, {}});
      }
    }
  }

  for (const Waiting& w : waiting) ::close(w.fd);
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  // Event streams end once the listening socket is gone (httplib checks).
  int sock = svr_sock_.exchange(INVALID_SOCKET);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  jobsReady_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  for (const Job& job : jobs_) ::close(job.fd);
  jobs_.clear();
}

void BoundedServer::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      jobsReady_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
      if (ending_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    ::fcntl(job.fd, F_SETFL, ::fcntl(job.fd, F_GETFL) & ~O_NONBLOCK);
    {
      ConnectionStream stream(job.fd, std::move(job.head), limits_);
      tCurrentSocket = job.fd;
      bool closed = false;
      process_request(stream, true, closed, nullptr);
      tCurrentSocket = -1;
    }
    ::shutdown(job.fd, SHUT_RDWR);
    ::close(job.fd);
  }
}

}  // namespace receiver
