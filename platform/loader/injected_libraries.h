// Loads the libraries that are injected into a host process, as the device's
// hooking loader does at launch.
//
//   registerHostClasses();                            // first: the libraries look them up
//   NSBundleSetMainBundleIdentifier("com.spotify.client");
//   platform::InjectionResult r = platform::loadInjectedLibraries(folder);
//
// Every `NAME.so` or `NAME.dylib` of the folder whose filter `NAME.plist`
// beside it lists the process's bundle identifier (see library_filter.h) is
// loaded, in order of file name, and its load-time initialisers run then.
// A library named `libNAME.so`, as the build names them, may have its filter
// as `NAME.plist` (`libNAME.plist` comes first when both exist).
// A library without a filter file is not loaded. A library that fails to load,
// or whose filter cannot be read, is reported on standard error (with the
// reason, dlerror's for a load) and skipped; the others load regardless.
// Loaded libraries stay for the life of the process.
//
// Threading: call it from the host's main thread during launch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace platform {

struct InjectionFailure {
  std::string path;  // the library, or its filter file
  Error error;       // what went wrong (its reason is dlerror's text for a failed load)
};

// What became of each library: one library failing is no failure of the
// others, so the outcome is the two lists rather than one Result.
struct InjectionResult {
  std::vector<std::string> loaded;       // paths of the libraries loaded, in load order
  std::vector<InjectionFailure> failed;  // libraries skipped because of an error
};

// For the process's own bundle identifier (NSBundle's main bundle). With no
// bundle identifier nothing is loaded.
InjectionResult loadInjectedLibraries(const std::string& folder);
// For the given bundle identifier.
InjectionResult loadInjectedLibrariesFor(const std::string& folder,
                                         std::string_view bundleIdentifier);

}  // namespace platform
