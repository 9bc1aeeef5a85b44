// NSException: a named error with a reason and an optional user info,
// raised as a C++ exception (ObjCException, see objc/exception.h) that
// carries the NSException object.
//
//   NSRaise(NSRangeException, "index 4 beyond bounds [0 .. 2]");
//   try { ... } catch (const ObjCException& e) {
//     NSException* ex = ns_cast<NSException>(e.exception());   // never nil
//   }
//
// Messages: exceptionWithName:reason:userInfo:, initWithName:reason:userInfo:,
// name, reason, userInfo, raise, description (the reason).
// Foundation installs its maker with objc::setExceptionFactory when it loads,
// so every exception the runtime raises carries an NSException.
#pragma once

#include <string>

#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "objc/exception.h"
#include "objc/message.h"

struct NSDictionary;

struct NSException : objc_object {
  Ref<NSString> name;    // e.g. NSRangeException; never nil once made
  Ref<NSString> reason;  // may be nil
  Ref<> userInfo;        // an NSDictionary or nil

  static Class cls();
  static Ref<NSException> make(id name, id reason, id userInfo = nil);
  // Throws this exception as an ObjCException.
  [[noreturn]] void raise();
};

// The names of the exceptions Foundation raises. Set when Foundation loads
// (before any code that could use them runs); never reassigned.
extern NSString* NSGenericException;
extern NSString* NSInvalidArgumentException;
extern NSString* NSRangeException;
extern NSString* NSInternalInconsistencyException;

// Raises an NSException with that name and reason.
[[noreturn]] void NSRaise(id name, const std::string& reason, id userInfo = nil);
[[noreturn]] void NSRaise(const char* name, const std::string& reason, id userInfo = nil);
