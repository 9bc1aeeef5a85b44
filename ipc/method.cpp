// ODIPCMethod: one registration of a center, an action and the target that runs it.
#include "ipc/center_methods.h"

namespace ipc::detail {

Ref<> initWithTargetSelector(ODIPCMethod* self, SEL, id target, SEL selector) {
  Ref<> base = msgSendSuper<Ref<>>(class_getSuperclass(ODIPCMethod::cls()), self, "init"_sel);
  if (!base) return nil;
  auto* method = static_cast<ODIPCMethod*>(base.get());
  method->_target = target;
  method->_selector = selector;
  return base;
}

Ref<> methodTarget(ODIPCMethod* self, SEL) {
  return self->_target;
}

SEL methodSelector(ODIPCMethod* self, SEL) {
  return self->_selector;
}

}  // namespace ipc::detail
