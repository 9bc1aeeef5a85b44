// The product library as the loader injects it: its filter lets it into the
// apps it serves only, and its load-time entry runs the adapter table, so the
// app's next track reaches the receiver without the test calling anything of
// the product.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "hosts/anghami/anghami_host.h"
#include "loader/injected_libraries.h"
#include "objc/runtime.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/receiver.h"

namespace {

std::vector<std::string> fileNames(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& p : paths) names.push_back(std::filesystem::path(p).filename());
  return names;
}

TEST(TheInjectedLibrary, LoadsIntoTheAppsItServesAndRunsTheAdapterTable) {
  adapter_test::becomeApp(anghami::kBundleIdentifier);
  anghami::registerClasses();

  // An app the library does not serve: not loaded at all.
  platform::InjectionResult other =
      platform::loadInjectedLibrariesFor(ONDECK_LIB_DIR, "com.example.player");
  EXPECT_TRUE(other.failed.empty());
  EXPECT_TRUE(other.loaded.empty());
  EXPECT_FALSE(class_respondsToSelector(objc_getClass("ANGPlayQueue"), "fetchOndeck"_sel));

  platform::InjectionResult result = platform::loadInjectedLibraries(ONDECK_LIB_DIR);
  EXPECT_TRUE(result.failed.empty());
  EXPECT_EQ(fileNames(result.loaded), std::vector<std::string>{"libOndeckClients.so"});
  EXPECT_TRUE(class_respondsToSelector(objc_getClass("ANGPlayQueue"), "fetchOndeck"_sel));

  // Other modules of the app reach the product's functions and constants by name.
  void* library =
      dlopen(result.loaded.empty() ? "" : result.loaded[0].c_str(), RTLD_NOLOAD | RTLD_NOW);
  ASSERT_NE(library, nullptr);
  for (const char* name :
       {"sendNextTrackMetadata", "shouldInitClient", "registerCallbacks", "registerNotify",
        "registerNotifyTokens", "initClient", "initClientNotify", "kShowOndeck", "kHideOndeck",
        "kUpdateLabels", "kApp", "kMetadata", "kTitle", "kSubtitle", "kSkipable", "kArtwork",
        "kSkipNext", "kManualUpdate"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name << " is not exported";
  }
  dlclose(library);

  adapter_test::Receiver receiver;
  anghami::AnghamiHost app;
  app.launch();
  ASSERT_TRUE(app.enqueue({"Ya Habibi", "Rashed"}));
  ASSERT_TRUE(app.enqueue({"Enta Eih", "Nancy Ajram"}));
  ASSERT_TRUE(app.play(0));
  ASSERT_TRUE(receiver.waitForCount(1));
  ASSERT_TRUE(adapter_test::settle());
  std::vector<adapter_test::NextTrack> got = receiver.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "Enta Eih");
  ASSERT_TRUE(got[0].artwork.has_value());
  EXPECT_TRUE(adapter_test::isArtworkOf(*got[0].artwork, {"Enta Eih", "Nancy Ajram"}));
}

}  // namespace
