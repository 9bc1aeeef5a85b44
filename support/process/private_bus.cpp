#include "support/process/private_bus.h"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "session_bus_conf.h"

namespace process {
namespace {

// How long the daemon may take to say its address, and to end when asked.
constexpr std::chrono::seconds kStartTimeout{10};
constexpr std::chrono::seconds kStopGrace{5};

// The bus's configuration (session_bus.conf, shared with the Python tests),
// listening in the folder: at FOLDER/bus with a fixed socket, else at a new
// name each time.
std::string configFor(const std::string& folder, bool fixedSocket) {
  std::string config = kSessionBusConf;
  std::string listen = (fixedSocket ? "unix:path=" + folder + "/bus" : "unix:dir=" + folder);
  config.replace(config.find("{listen}"), std::string_view("{listen}").size(), listen);
  return config;
}

std::string findDaemon() {
  for (const char* p : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon", "/usr/local/bin/dbus-daemon"}) {
    if (std::filesystem::exists(p)) return p;
  }
  throw std::runtime_error("dbus-daemon is not installed (Debian package dbus-daemon)");
}

std::string makeTemporaryFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ondeck-bus-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("mkdtemp " + pattern + ": " + strerror(errno));
  }
  return pattern;
}

}  // namespace

PrivateBus::PrivateBus(Options options) {
  if (options.folder.empty()) {
    folder_ = makeTemporaryFolder();
    ownFolder_ = true;
  } else {
    folder_ = options.folder;
    std::filesystem::create_directories(folder_);
  }
  try {
    // A daemon that was killed leaves its socket behind.
    if (options.fixedSocket) std::filesystem::remove(folder_ + "/bus");
    std::string config = folder_ + "/bus.conf";
    {
      std::ofstream out(config);
      out << configFor(folder_, options.fixedSocket);
      if (!out) throw std::runtime_error("cannot write " + config);
    }
    Child::Options daemon;
    daemon.cpu = options.cpu;
    daemon.stderrFile = options.logFile;
    daemon.pipeStdin = false;
    daemon.pipeStdout = false;
    daemon.extraOutputFd = 3;
    daemon.deathSignal = SIGTERM;
    daemon.stopGrace = kStopGrace;
    daemon.interrupted = std::move(options.interrupted);
    daemon_ = std::make_unique<Child>(
        findDaemon(),
        std::vector<std::string>{"--config-file=" + config, "--print-address=3", "--nofork",
                                 "--nopidfile", "--nosyslog"},
        std::move(daemon));
    std::optional<std::string> line = daemon_->readExtraLine(kStartTimeout);
    if (!line || line->empty()) {
      daemon_->stop(std::chrono::milliseconds(0));
      throw std::runtime_error(
          "dbus-daemon did not print its address" +
          (options.logFile.empty() ? std::string() : " (see " + options.logFile + ")"));
    }
    address_ = *line;
  } catch (...) {
    std::error_code ignored;
    if (ownFolder_) std::filesystem::remove_all(folder_, ignored);
    throw;
  }
  if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) savedAddress_ = old;
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
  if (savedAddress_) {
    setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  daemon_.reset();  // SIGTERM, then SIGKILL after the grace
  std::error_code ignored;
  if (ownFolder_) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace process
