// The one shape of a failure: an error (an errno code and a reason for the
// user) and Result<T>, a value or the error that kept it from being made.
//
//   platform::Result<BusPtr> bus = open(address);
//   if (!bus) report("cannot reach the bus (" + bus.error().reason + ")");
//
//   return platform::Error::fromErrno(r, "cannot make a signal");   // r: -errno or errno
//   return platform::Error{EINVAL, "the name holds a NUL byte"};
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

struct Error {
  int code = 0;        // a positive errno value (EINVAL for a reason of our own)
  std::string reason;  // what went wrong, for the user

  // The error of a call that returned `error` (-errno as sd-bus returns, or
  // errno): the reason is "what: <the system's text>", or that text alone
  // when `what` is empty. The one place errno values become errors.
  static Error fromErrno(int error, std::string_view what = {});
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace platform
