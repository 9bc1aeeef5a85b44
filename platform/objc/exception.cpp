/*
 * Throws Objective-C exception objects as C++ exceptions, making the object through an installed
 * factory when only a name and reason are given.
 */
#include "objc/exception.h"

#include <atomic>

namespace {
std::atomic<objc::ExceptionFactory> gFactory{nullptr};
}

// what_ reads the members, not the moved-from parameters, so it must stay declared after them.
ObjCException::ObjCException(Ref<> exception, std::string name, std::string reason)
    : exception_(std::move(exception)),
      name_(std::move(name)),
      reason_(std::move(reason)),
      what_(name_ + ": " + reason_) {}

void objc::setExceptionFactory(ExceptionFactory f) { gFactory.store(f); }

void objc_raise(const std::string& name, const std::string& reason, id userInfo) {
  objc::ExceptionFactory f = gFactory.load();
  throw ObjCException(f ? f(name, reason, userInfo) : Ref<>(), name, reason);
}

void objc_raiseObject(id exception, const std::string& name, const std::string& reason) {
  throw ObjCException(Ref<>(exception), name, reason);
}
