// The adapters of the served apps (adapters/apps.def), each in its own
// namespace adapters::<id>:
//
//   std::span<const Step> steps();   // its hooks, methods and properties, as data
//   InstallReport install();         // after the gate: handlers, then the steps
#pragma once

#include <span>

#include "adapters/framework/step.h"

#define ONDECK_APP(id, name, bundle)         \
  namespace adapters::id {                   \
  std::span<const ::adapters::Step> steps(); \
  ::adapters::InstallReport install();       \
  }
#define ONDECK_APP_PLANNED(id, name, bundle)
#include "adapters/apps.def"
#undef ONDECK_APP
#undef ONDECK_APP_PLANNED
