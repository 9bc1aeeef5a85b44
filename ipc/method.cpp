// ODIPCMethod: one registration of a center, an action and the target that runs it.
#include <cstring>

#include "foundation/NSInvocation.h"
#include "ipc/center_methods.h"

namespace ipc::detail {
namespace {

// Decides whether runAction may send the action directly or must build an NSInvocation: a
// signature of "v@:@" gives ObjectToVoid, "@@:@" gives ObjectToObject.
ODIPCMethod::Shape shapeOf(NSMethodSignature* signature) {
  using Shape = ODIPCMethod::Shape;
  // The count includes self and _cmd, so 3 means one declared argument, found at parts[3] because
  // parts[0] is the result.
  if (!signature || signature->numberOfArguments() != 3) return Shape::General;
  const std::string& result = signature->parts[0].type;
  if (signature->parts[3].type != "@") return Shape::General;
  if (result == "v") return Shape::ObjectToVoid;
  if (result == "@") return Shape::ObjectToObject;
  return Shape::General;
}

}  // namespace

Ref<> initWithTargetSelector(ODIPCMethod* self, SEL, id target, SEL selector) {
  Ref<> base = msgSendSuper<Ref<>>(class_getSuperclass(ODIPCMethod::cls()), self, "init"_sel);
  if (!base) return nil;
  auto* method = static_cast<ODIPCMethod*>(base.get());
  method->_target = target;
  method->_selector = selector;
  if (target && selector) {
    // runAction looks this up again at each call and compares; a mismatch sends the call through
    // invokeGeneral.
    method->method = class_getInstanceMethod(object_getClass(target), selector);
    method->signature = msgSend<Ref<>>(target, "methodSignatureForSelector:"_sel, selector);
    // A target without the action has no signature and gets General, so registration succeeds and
    // the unrecognised selector is raised only when a call arrives.
    method->shape = shapeOf(ns_cast<NSMethodSignature>(method->signature));
  }
  return base;
}

Ref<> methodTarget(ODIPCMethod* self, SEL) {
  return self->_target;
}

SEL methodSelector(ODIPCMethod* self, SEL) {
  return self->_selector;
}

}  // namespace ipc::detail
