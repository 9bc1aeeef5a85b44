// Exceptions: an NSException object raised as a C++ exception.
//
//   try { ... } catch (const ObjCException& e) { e.name(); e.reason(); }
//
// The runtime raises NSInvalidArgumentException for an unrecognised selector
// and never catches an exception itself.
#pragma once

#include <exception>
#include <string>

#include "objc/objc.h"

// What is thrown: the NSException object, with its name and reason as text.
class ObjCException : public std::exception {
 public:
  ObjCException(Ref<> exception, std::string name, std::string reason);
  const char* what() const noexcept override { return what_.c_str(); }
  // The NSException object (nil before Foundation has registered its class).
  id exception() const { return exception_; }
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }

 private:
  Ref<> exception_;
  std::string name_;
  std::string reason_;
  std::string what_;
};

namespace objc {
// Foundation installs the maker of NSException objects here at load.
using ExceptionFactory = Ref<> (*)(const std::string& name, const std::string& reason, id userInfo);
void setExceptionFactory(ExceptionFactory f);
}  // namespace objc

// Raises an NSException with that name, reason and user info.
[[noreturn]] void objc_raise(const std::string& name, const std::string& reason,
                             id userInfo = nil);
// Raises an exception object that already exists.
[[noreturn]] void objc_raiseObject(id exception, const std::string& name,
                                   const std::string& reason);
