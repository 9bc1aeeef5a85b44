// The SoundCloud adapter when the app lets go of its playback service while
// the artwork of that service's next item is still loading: the load's
// completion must neither keep the service alive nor reach it. Its own
// program, as the image loader belongs to the first service that asked.
#include <gtest/gtest.h>

#include "hosts/soundcloud/soundcloud_host.h"
#include "objc/objc.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/held_downloads.h"

namespace {

const hosts::TrackInfo kA{"Old Town Road", "Lil Nas X"};
const hosts::TrackInfo kB{"XO Tour Llif3", "Lil Uzi Vert"};

class SoundCloudServiceGone
    : public adapter_test::AdapterTest<"soundcloud", soundcloud::SoundCloudHost> {};

TEST_F(SoundCloudServiceGone, ALoadThatCompletesAfterItsServiceIsGoneSendsNothing) {
  app_->setArtworkMode(hosts::ArtworkMode::kOk);
  for (const hosts::TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  Weak<> service(app_->service());
  {
    adapter_test::HeldDownloads held;
    ASSERT_TRUE(app_->play(0));  // the load of B's artwork waits behind the held one
    app_->replaceService();
    EXPECT_EQ(service.lock().get(), nullptr) << "the waiting load must not keep the service";
  }
  EXPECT_TRUE(arrived().empty()) << "the load completed for a service that is gone";
}

}  // namespace
