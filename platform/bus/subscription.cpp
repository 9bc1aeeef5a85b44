/*
 * A move-only handle that ends its subscription through reset(), whether on destruction, on
 * assignment or on request.
 */
#include "bus/subscription.h"

#include <utility>

#include "bus/transport.h"

namespace bus {

Subscription::Subscription(Subscription&& other) noexcept
    : transport_(std::exchange(other.transport_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    transport_ = std::exchange(other.transport_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Subscription::~Subscription() {
  reset();
}

void Subscription::reset() {
  // Both fields are cleared before unsubscribe() runs, so a repeated reset() does nothing.
  if (Transport* t = std::exchange(transport_, nullptr)) t->unsubscribe(std::exchange(id_, 0));
}

}  // namespace bus
