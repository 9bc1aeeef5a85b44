// The driver of an app that keeps its play queue in one PlayOrder: the queue,
// the current index and the count that the step checks use are read from it.
//
//   class SaavnHost : public hosts::PlayOrderDriver {
//    public:
//     SaavnHost() : PlayOrderDriver(&songInfo) { ... }
//    protected:
//     const hosts::PlayOrder* playOrder() const override { return &state(player_)->songs; }
//     ...  // the app's own hooks, as for any AppDriver
//   };
#pragma once

#include <vector>

#include "hosts/kit/app_driver.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace hosts {

class PlayOrderDriver : public AppDriver {
 public:
  // The title and artist of each item, as `info` reads them.
  std::vector<TrackInfo> queue() const override;
  long currentIndex() const override;

 protected:
  // `info` gives the title and artist of one of the app's items.
  explicit PlayOrderDriver(TrackInfo (*info)(id), Wording wording = {})
      : AppDriver(wording), info_(info) {}

  // The app's play order; nil while the app has none (before launch, say):
  // then the queue is empty and no track is current.
  virtual const PlayOrder* playOrder() const = 0;
  long count() const override;

 private:
  TrackInfo (*info_)(id);
};

}  // namespace hosts
