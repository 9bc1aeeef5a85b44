/*
 * Builds a runtime class step by step and stops the program with a message when a step here fails.
 * A constructor allocates the pair, ivars and methods are added to it, and build() registers it.
 * Ivars must come before build(), since registration closes the layout.
 */
#include "objc/class_builder.h"

#include <cstdio>
#include <cstdlib>

namespace objc {
void builderError(const std::string& what) {
  std::fprintf(stderr, "objc: %s\n", what.c_str());
  std::abort();
}

void checkDeclaredEncoding(const char* className, const char* sel, const char* declared,
                           const std::string& actual) {
  // The match is one-sided, as an object may stand in for a block, so both directions are tested
  // to refuse "@" against "@?".
  if (!encodingsMatch(declared, actual) || !encodingsMatch(actual.c_str(), declared)) {
    builderError(std::string("method ") + sel + " of " + className + " is declared \"" +
                 declared + "\" but its C++ signature is \"" + actual + "\"");
  }
}
}  // namespace objc

ClassBuilder::ClassBuilder(const char* name, Class superclass)
    : cls_(objc_allocateClassPair(superclass, name, 0)) {
  if (!cls_) objc::builderError(std::string("class ") + name + " already exists");
}

ClassBuilder::ClassBuilder(const char* name, const char* superclassName)
    : ClassBuilder(name, objc_getClass(superclassName)) {
  // An unknown superclass name gives nil, which the delegated constructor takes as a request for a
  // root class; the null superclass reveals it here.
  if (!cls_->superclass) objc::builderError(std::string("no superclass ") + superclassName);
}

ClassBuilder& ClassBuilder::ivar(const char* name, const char* types, size_t size,
                                 uint8_t log2Align) {
  if (!class_addIvar(cls_, name, size, log2Align, types))
    objc::builderError(std::string("cannot add ivar ") + name);
  return *this;
}

ClassBuilder& ClassBuilder::add(Class target, const char* sel, IMP imp, const char* types,
                                const std::string& actual) {
  if (types) objc::checkDeclaredEncoding(cls_->name.c_str(), sel, types, actual);
  if (!class_addMethod(target, sel_registerName(sel), imp, types ? types : actual.c_str()))
    objc::builderError(std::string("method ") + sel + " defined twice in " + cls_->name);
  return *this;
}

Class ClassBuilder::build() {
  objc_registerClassPair(cls_);
  return cls_;
}
