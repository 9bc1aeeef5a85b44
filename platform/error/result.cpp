#include "error/result.h"

#include <cstdlib>
#include <cstring>

namespace platform {

Error Error::fromErrno(int error, std::string_view what) {
  int code = std::abs(error);
  std::string text = std::strerror(code);
  if (what.empty()) return Error{code, std::move(text)};
  return Error{code, std::string(what) + ": " + text};
}

}  // namespace platform
