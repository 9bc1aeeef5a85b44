/*
 * Asks playOrder() afresh on each call and keeps no pointer between calls, so an app may replace
 * its order between them; without one, count() gives 0.
 */
#include "hosts/kit/play_order_driver.h"

namespace hosts {

std::vector<TrackInfo> PlayOrderDriver::queue() const {
  std::vector<TrackInfo> out;
  if (const PlayOrder* order = playOrder()) {
    for (const Ref<>& item : order->items()) out.push_back(info_(item));
  }
  return out;
}

long PlayOrderDriver::currentIndex() const {
  const PlayOrder* order = playOrder();
  return order ? order->current() : -1;
}

long PlayOrderDriver::count() const {
  const PlayOrder* order = playOrder();
  return order ? order->count() : 0;
}

}  // namespace hosts
