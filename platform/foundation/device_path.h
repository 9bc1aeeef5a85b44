// Where the device's files live on this machine.
//
//   std::string p = platform::devicePath("/var/mobile/Library/Preferences/x.plist");
//   // "$PLATFORM_ROOT/var/mobile/Library/Preferences/x.plist"
//
// An absolute path is resolved under the directory named by the environment
// variable PLATFORM_ROOT ("/" when unset or empty); a relative path is
// returned as it is. The variable is read on every call, so tests may set it.
#pragma once

#include <string>
#include <string_view>

namespace platform {
std::string devicePath(std::string_view path);
}  // namespace platform
