// A host class reached by name when first needed, and remembered once found
// (the platform's objc::ClassSlot):
//
//   ClassSlot gDownloader{"ANGImageDownloader"};
//   Ref<> shared = msgSend<Ref<>>(gDownloader.get(), "sharedInstance"_sel);
//
// While the lookup yields nil nothing is stored and the next get() looks
// again, so a class that the app registers late is still found. Several
// functions of an adapter may share one slot.
#pragma once

#include "objc/class_slot.h"

namespace adapters {
using objc::ClassSlot;
}  // namespace adapters
