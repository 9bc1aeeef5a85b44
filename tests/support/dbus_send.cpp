/*
 * Runs dbus-send as a child process to emit a Darwin notification as a session-bus signal, and
 * reduces its exit status, awaited with a deadline, to a bool.
 */
#include "tests/support/dbus_send.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/process/child.h"

namespace testsupport {
namespace {

// dbus-send as found on PATH, else where Debian puts it.
std::string dbusSend() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/dbus-send";
    // An empty PATH entry leaves end equal to start and is passed over, so "/dbus-send" in the
    // root folder is not tried.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "/usr/bin/dbus-send";
}

}  // namespace

bool dbusSendDarwin(const std::string& name) {
  process::Child send(dbusSend(), {"--session", "--type=signal", "/platform/notifications",
                                   "platform.DarwinNotification.Posted", "string:" + name});
  return send.wait(std::chrono::seconds(10)) == 0;
}

}  // namespace testsupport
