/*
 * Serves the page and its JSON API over HTTP, on a thread that start() launches and the destructor
 * joins. Each request first passes the Host and Origin checks, then a route that reads the board
 * or hands a skip or update to Requests. Open pages follow the board through /api/events: a stream
 * remembers the last version it sent, waits on the board for a newer one and sends what changed
 * since. Streams end when the view stops or the board closes.
 */
#include "tools/ondeck-receiver/web_view.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "tools/ondeck-receiver/bounded_server.h"

#include "page_html.h"
#include "tools/ondeck-receiver/install_report.h"

namespace receiver {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxBody = 16 * 1024;        // the API's requests carry no body
constexpr int kMaxStreams = 32;               // event streams open at once
// 32 + 8 = 40 workers: with every stream slot taken, 8 are left for the page, the API and the
// refusal of further streams.
constexpr size_t kThreads = kMaxStreams + 8;  // every stream holds a thread
constexpr auto kKeepAlive = 15s;              // a comment on an idle stream
// How often a waiting stream looks whether the view stops or its page went.
constexpr auto kStreamCheck = 100ms;
// The least time between two updates of one page: changes that come faster
// are sent together, so a burst of messages costs each page at most ten
// updates a second.
constexpr auto kUpdateInterval = 100ms;

BoundedServer::Limits serverLimits() {
  BoundedServer::Limits limits;
  limits.maxBodyBytes = kMaxBody;
  limits.workers = kThreads;
  return limits;
}

// Whether the page at the other end of this connection has gone: it closed
// or reset the connection (a page sends nothing after its request).
bool pageGone(int fd) {
  // Without a socket to ask, the page counts as still there, and a failing write ends the stream
  // instead.
  if (fd < 0) return false;
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  // A timeout of 0 makes this a look, not a wait; nothing to report means the connection is still
  // open.
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) return true;
  char byte;
  // Readable can mean bytes or the end of the stream. Peeking tells them apart without consuming
  // anything: 0 is the end, while EAGAIN and EINTR prove nothing and leave the page counted as
  // present.
  ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
}

const char kJson[] = "application/json";

void fail(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", why}}.dump(), kJson);
}

std::string reasonOf(int status) {
  switch (status) {
    case 400:
      return "malformed request (a POST needs a Content-Length, 0 without a body)";
    case 403:
      return "refused";
    case 404:
      return "no such page or API";
    case 405:
      return "method not allowed";
    case 413:
      // The 16 KiB repeats kMaxBody (16 * 1024 = 16384 bytes); change both together.
      return "the request body is too large (at most 16 KiB)";
    case 431:
      return "the request's headers are too large (at most 64 KiB)";
    case 414:
      return "the request line is too long";
    default:
      return "request failed with status " + std::to_string(status);
  }
}

// A bundle identifier from a path: printable ASCII without spaces, as
// bundle identifiers are.
bool wellFormedBundle(const std::string& bundle) {
  // 255 bytes pass and 256 do not; an empty name is refused too.
  if (bundle.empty() || bundle.size() > 255) return false;
  for (unsigned char c : bundle) {
    if (c <= ' ' || c >= 0x7f) return false;
  }
  return true;
}

// The bundle identifier (or card key) the path names, or null with 400
// answered.
std::optional<std::string> appInPath(const httplib::Request& req, httplib::Response& res) {
  std::string bundle = req.matches[1];
  if (!wellFormedBundle(bundle)) {
    fail(res, 400, "'" + bundle + "' is not a bundle identifier");
    return std::nullopt;
  }
  return bundle;
}

std::string cardsJson(const std::vector<Card>& cards) {
  nlohmann::json apps = nlohmann::json::array();
  for (const Card& c : cards) apps.push_back(cardJson(c));
  // Text that is not valid UTF-8 gets replacement characters; the default handler would throw. The
  // indent of -1 keeps the JSON on one line, which the event stream relies on, as a line break
  // would end its data field.
  return apps.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

WebView::WebView(const Board& board, Requests& requests, Options options)
    : board_(board),
      requests_(requests),
      options_(std::move(options)),
      server_(std::make_unique<BoundedServer>(serverLimits())) {}

WebView::~WebView() {
  // Set before the server is stopped and joined, so that open streams see it and give their
  // workers back. The handlers hold `this`, so the thread must end before the members go.
  stopping_ = true;
  if (thread_.joinable()) {
    server_->stopServing();
    thread_.join();
  }
}

std::string WebView::url() const {
  // Uses the port really bound, which differs from the one in the options when that is 0;
  // meaningful once start() has succeeded.
  return "http://" + urlHost(options_.address.host) + ":" + std::to_string(port_) + "/";
}

bool WebView::hostAllowed(const std::string& host) const {
  if (!isLoopback(options_.address.host)) return true;  // reachable by any name
  std::string port = ":" + std::to_string(port_);
  for (const std::string& name : {urlHost(options_.address.host), std::string("127.0.0.1"),
                                  std::string("localhost"), std::string("[::1]")}) {
    if (host == name + port) return true;
  }
  return false;
}

platform::Result<void> WebView::start() {
  route();
  // httplib's default sets SO_REUSEPORT, which lets a second receiver share
  // a port that one already listens on; SO_REUSEADDR alone still lets a
  // restarted receiver take its port back at once.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const std::string& host = options_.address.host;
  // The bind calls do not return the reason for a failure, so errno is read below; clearing it
  // keeps an older EADDRINUSE from being taken for this one.
  errno = 0;
  if (options_.address.port == 0) {
    port_ = server_->bind_to_any_port(host);
    // A failed bind gives a negative port; 0 is the single "not bound" value tested below.
    if (port_ <= 0) port_ = 0;
  } else if (server_->bind_to_port(host, options_.address.port)) {
    port_ = options_.address.port;
  }
  if (port_ == 0) {
    std::string where = urlHost(host) + ":" + std::to_string(options_.address.port);
    if (errno == EADDRINUSE) {
      return platform::Error{
          EADDRINUSE, "cannot listen on " + where + ": the port is in use (by another receiver?)"};
    }
    return platform::Error{
        EINVAL, "cannot listen on " + where + " (in use, or not an address of this machine)"};
  }
  // Started last, when the routes and port_ are set, since hostAllowed() reads port_ on this
  // thread. After a failed bind there is no thread, and the destructor skips the join.
  thread_ = std::thread([this] { server_->serve(); });
  return {};
}

void WebView::route() {
  httplib::Server& s = *server_;
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Fills in a reason only where there is none, so the more exact text a handler gave to fail()
    // stays.
    if (res.body.empty()) fail(res, res.status, reasonOf(res.status));
  });
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    fail(res, 500, "the receiver could not answer this request");
  });
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    if (!hostAllowed(req.get_header_value("Host"))) {
      fail(res, 403,
           "refused: this view answers only to its own address, not to Host '" +
               req.get_header_value("Host") + "'");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Browsers send Origin with a POST from another site's page, and it then differs from this
    // view's address. Clients that send no Origin, such as command-line tools, are let through.
    if (req.method == "POST" && req.has_header("Origin") &&
        req.get_header_value("Origin") != "http://" + req.get_header_value("Host")) {
      fail(res, 403,
           "refused: the request comes from another site's page (Origin '" +
               req.get_header_value("Origin") + "')");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.Get("/", [](const httplib::Request&, httplib::Response& res) {
    // The page carries its styles and scripts inline, so those are allowed; images and connections
    // may go only to this view.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; img-src 'self'; connect-src 'self'; "
                   "style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
                   "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    // The size leaves out the terminating zero, and needs kPageHtml to be an array: sizeof a
    // pointer would give the wrong length.
    res.set_content(kPageHtml, sizeof kPageHtml - 1, "text/html; charset=utf-8");
  });

  s.Get("/api/apps", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(cardsJson(board_.cards()), kJson);
  });

  // The card of the app named in the path, or an error answered.
  auto cardOf = [this](const httplib::Request& req, httplib::Response& res) -> std::optional<Card> {
    std::optional<std::string> bundle = appInPath(req, res);
    if (!bundle) return std::nullopt;
    std::optional<Card> card = board_.card(*bundle);
    if (!card) fail(res, 404, "no app " + *bundle + " has sent to this receiver");
    return card;
  };

  // The routes capture cardOf by copy because route() has returned long before a request calls
  // them.
  s.Get(R"(/api/apps/([^/]+)/artwork\.png)",
        [cardOf](const httplib::Request& req, httplib::Response& res) {
          std::optional<Card> card = cardOf(req, res);
          if (!card) return;
          if (!card->artwork) {
            fail(res, 404, card->app + " sent no artwork with its latest message");
            return;
          }
          Png png = card->artwork;
          res.set_content(reinterpret_cast<const char*>(png->data()), png->size(), "image/png");
        });

  s.Get(R"(/api/apps/([^/]+)/report)", [cardOf](const httplib::Request& req,
                                                httplib::Response& res) {
    std::optional<Card> card = cardOf(req, res);
    if (!card) return;
    if (!card->report) {
      fail(res, 404, card->app + " has posted no install report to this receiver");
      return;
    }
    // Works on a copy, so the card's report keeps its "event"; the summary is made from that
    // untouched report.
    nlohmann::json report = *card->report;
    report.erase("event");
    report["summary"] = reportSummary(*card->report);
    res.set_content(report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJson);
  });

  s.Post(R"(/api/apps/([^/]+)/(skip|update))",
         [this](const httplib::Request& req, httplib::Response& res) {
           std::optional<std::string> bundle = appInPath(req, res);
           if (!bundle) return;
           // The pattern lets only "skip" and "update" through, so whatever is not a skip is an
           // update.
           Control control = req.matches[2] == "skip" ? Control::kSkip : Control::kUpdate;
           Requests::Answer answer = requests_.ask(control, *bundle);
           if (answer.status != 202) {
             fail(res, answer.status, answer.message);
             return;
           }
           // 202 rather than 200: the notification is posted, but the app has yet to answer, and
           // its answer shows up later on the card.
           res.status = 202;
           res.set_content(nlohmann::json{{"posted", answer.message}}.dump(), kJson);
         });
  // Without this route a GET of these paths would be answered as an unknown page, 404, instead of
  // naming the method to use.
  s.Get(R"(/api/apps/([^/]+)/(skip|update))", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "POST");
    fail(res, 405, "use POST to ask the app");
  });

  s.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    // Counts first and tests the old value, so two requests arriving together cannot both take the
    // last slot. A refused request gives its count back here, an accepted one in the release
    // callback at the end of the response.
    if (streams_.fetch_add(1) >= kMaxStreams) {
      streams_.fetch_sub(1);
      fail(res, 503, "too many open event streams");
      return;
    }
    // The provider below is called again for every chunk, so what a stream remembers lives outside
    // it. seen stays empty until the first chunk has been made, which is how that chunk is
    // recognised.
    auto seen = std::make_shared<std::optional<uint64_t>>();
    auto lastSent = std::make_shared<std::chrono::steady_clock::time_point>();
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen, lastSent, socket = BoundedServer::currentSocket()](size_t,
                                                                        httplib::DataSink& sink) {
          std::string chunk;
          // Asks the browser to reconnect after 1000 ms. The single line break leaves the block
          // open, so it joins the first "apps" event.
          if (!*seen) chunk = "retry: 1000\n";
          auto idleUntil = std::chrono::steady_clock::now() + kKeepAlive;
          auto ending = [this] { return stopping_ || board_.closed(); };
          while (*seen && !ending()) {
            auto now = std::chrono::steady_clock::now();
            // With an update sent at 0 ms, changes at 10 and 60 ms both wait here and leave
            // together at about 100 ms.
            if (now < *lastSent + kUpdateInterval) {
              std::this_thread::sleep_for(*lastSent + kUpdateInterval - now);
              continue;
            }
            // The wait is bounded by kStreamCheck so that a quiet board still lets the loop look
            // at ending(), the socket and the idle time.
            uint64_t version = board_.waitPast(**seen, now + kStreamCheck);
            if (version > **seen) break;
            // A page that went frees its stream now, not at the next write.
            if (pageGone(socket)) return false;
            if (std::chrono::steady_clock::now() >= idleUntil) {
              // A line starting with a colon is a comment that the browser ignores. It goes out
              // alone: chunk is no longer empty, so the changes are skipped and seen and lastSent
              // stay as they are.
              chunk = ": still here\n\n";
              break;
            }
          }
          if (ending()) {
            sink.done();
            return true;
          }
          // Chunk is empty when the board moved on; the first chunk already holds the retry line,
          // hence the second test.
          if (chunk.empty() || !*seen) {
            // What the page has not seen, each card once however often it
            // changed meanwhile: a page that reads slowly gets fewer, larger
            // updates.
            Board::Changes c = board_.changesSince(seen->value_or(0));
            // An "apps" event carries the whole list, for a new page or when the board answers
            // with everything; otherwise "changes" carries only the changed cards and the keys
            // that are gone.
            if (!*seen || c.everything) {
              chunk += "event: apps\ndata: " + cardsJson(c.changed) + "\n\n";
            } else {
              chunk += "event: changes\ndata: {\"changed\":" + cardsJson(c.changed) +
                       ",\"gone\":" + nlohmann::json(c.gone).dump() + "}\n\n";
            }
            *seen = c.version;
            *lastSent = std::chrono::steady_clock::now();
          }
          // A failed write returns false, which ends the stream.
          return sink.write(chunk.data(), chunk.size());
        },
        [this](bool) { streams_.fetch_sub(1); });
  });
}

}  // namespace receiver
