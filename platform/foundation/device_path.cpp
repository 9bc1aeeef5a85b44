/*
 * Puts a root directory from the environment before absolute paths, trimming its trailing slashes:
 * "/r/" and "/a" give "/r/a".
 */
#include "foundation/device_path.h"

#include <cstdlib>

namespace platform {

std::string devicePath(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::string(path);
  const char* root = std::getenv("PLATFORM_ROOT");
  std::string_view r = root ? root : "";
  while (!r.empty() && r.back() == '/') r.remove_suffix(1);
  std::string out(r);
  out += path;
  return out;
}

}  // namespace platform
