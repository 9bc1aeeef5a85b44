// The fixture of the adapter tests of the apps that carry the SDWebImage
// library (hosts/kit/sd_web_image.h): each test starts with the library as
// the app launches with it, whatever the test before it did: downloads bring
// pictures, the manager has the older download selector, and the disk cache
// is empty.
//
//   class MusiAdapter : public adapter_test::SdWebImageAppTest<"musi", musi::MusiHost> {};
#pragma once

#include "hosts/kit/sd_web_image.h"
#include "tests/adapters/support/adapter_fixture.h"

namespace adapter_test {

template <AppName Id, class HostT>
class SdWebImageAppTest : public AdapterTest<Id, HostT> {
 protected:
  void SetUp() override {
    AdapterTest<Id, HostT>::SetUp();
    hosts::sdwebimage::setArtworkMode(hosts::ArtworkMode::kOk);
    hosts::sdwebimage::setSelector(hosts::sdwebimage::Selector::kDownload);
    hosts::sdwebimage::clearDiskCache();
  }
};

}  // namespace adapter_test
