// What a simulated app offers the tools and tests: the descriptor that each
// hosts/<id>/ folder gives through `const hosts::AppHost& <id>::appHost()`.
// Its name and bundle identifier come from the app registry
// (adapters/apps.def); the rest is the stand-in's own:
//
//   const hosts::AppHost& appHost() {
//     static const hosts::AppStep kSteps[] = {
//         {"cache", "cache clear", "empties the disk cache", &runCache},
//     };
//     static const hosts::AppHost kHost{
//         .registerClasses = [](std::string_view variant) { ... },
//         .make = [](std::string_view variant) -> std::unique_ptr<hosts::HostApp> { ... },
//         .variants = kVariants,
//         .steps = kSteps,
//         .demo = kDemoSession,  // hosts/<id>/demo.session, embedded by the build
//     };
//     return kHost;
//   }
//
// An app with one way of being built says it in one line, with oneWayApp below.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/kit/host_app.h"

namespace hosts {

// One way the app can be built (a version of the app with other classes or
// selectors), chosen at launch with --variant; the first is the default.
struct Variant {
  const char* name;  // e.g. "playlist"
  const char* help;  // one line for --help
  // False for a build of the app that the adapter is known not to fit
  // entirely (a method renamed by an update): some step stays uninstalled.
  bool adapterFits = true;
};

// A step of the app's own, beyond the common ones of hosts/kit/script.h.
struct AppStep {
  const char* name;   // the step's first word, e.g. "catalog"
  const char* usage;  // e.g. "catalog off|on"
  const char* help;   // one line for --help
  // Carries the step out with the words after its name; a failed result
  // (wrong arguments included) says why.
  StepResult (*run)(HostApp& app, const std::vector<std::string>& args);
};

// An upcoming track that a demo action should bring to the receiver.
struct ExpectedTrack {
  std::string title;
  std::string subtitle;
  bool artwork = true;  // it must come with a picture
};

// One action of a demo session (written as a line of the app's demo.session,
// see hosts/kit/demo_script.h).
struct DemoAction {
  enum class Kind {
    kStep,    // a line for the app's ondeck-host
    kSkip,    // the receiver asks the app to skip the upcoming track
    kUpdate,  // the receiver asks for the upcoming track again
  };
  Kind kind;
  std::string step;                      // for kStep
  std::optional<ExpectedTrack> expects;  // the upcoming track it brings, if any

  static DemoAction line(std::string step, std::optional<ExpectedTrack> e = std::nullopt) {
    return {Kind::kStep, std::move(step), std::move(e)};
  }
  static DemoAction skip(std::optional<ExpectedTrack> e = std::nullopt) {
    return {Kind::kSkip, "", std::move(e)};
  }
  static DemoAction update(std::optional<ExpectedTrack> e = std::nullopt) {
    return {Kind::kUpdate, "", std::move(e)};
  }
};

// A listening session of the demo, played on one launch of the app.
struct DemoSession {
  std::string variant;  // empty: the default
  std::vector<DemoAction> actions;
};

struct AppHost;

// The descriptor of an app with one way of being built: its classes are
// registered by RegisterClasses() and its driver is a HostT.
//
//   static const hosts::AppHost kHost = hosts::oneWayApp<AnghamiHost, registerClasses>(
//       kDemoSession, kSteps);
template <class HostT, void (*RegisterClasses)()>
AppHost oneWayApp(std::string_view demo, std::span<const AppStep> steps = {});

// The descriptor of an app with several ways of being built, whose classes
// RegisterClasses(variant) registers as the variant has them, and whose
// driver is a HostT whatever the variant.
//
//   static const hosts::AppHost kHost = hosts::variantsApp<SaavnHost, registerClasses>(
//       kVariants, kDemoSession, kSteps);
template <class HostT, void (*RegisterClasses)(std::string_view)>
AppHost variantsApp(std::span<const Variant> variants, std::string_view demo,
                    std::span<const AppStep> steps = {});

struct AppHost {
  // Registers the app's classes as the variant has them (once per process).
  void (*registerClasses)(std::string_view variant);
  // The app's objects and its driver, as the variant has them.
  std::unique_ptr<HostApp> (*make)(std::string_view variant);
  std::span<const Variant> variants = {};  // empty: the app has one way
  std::span<const AppStep> steps = {};     // the app's own steps
  // The demo's sessions for this app, in the order they are played, as the
  // script that hosts/kit/demo_script.h reads; empty: none.
  std::string_view demo = {};
};

template <class HostT, void (*RegisterClasses)()>
AppHost oneWayApp(std::string_view demo, std::span<const AppStep> steps) {
  return AppHost{
      .registerClasses = [](std::string_view) { RegisterClasses(); },
      .make = [](std::string_view) -> std::unique_ptr<HostApp> {
        return std::make_unique<HostT>();
      },
      .steps = steps,
      .demo = demo,
  };
}

template <class HostT, void (*RegisterClasses)(std::string_view)>
AppHost variantsApp(std::span<const Variant> variants, std::string_view demo,
                    std::span<const AppStep> steps) {
  return AppHost{
      .registerClasses = RegisterClasses,
      .make = [](std::string_view) -> std::unique_ptr<HostApp> {
        return std::make_unique<HostT>();
      },
      .variants = variants,
      .steps = steps,
      .demo = demo,
  };
}

}  // namespace hosts
