/*
 * Turns a queue index outside its range into a failed step with a readable message, or a done one,
 * without touching the queue itself.
 */
#include "hosts/kit/step_checks.h"

#include <string>

namespace hosts {

StepResult checkTrackIndex(const char* step, long index, long count) {
  if (index >= 0 && index < count) return StepResult::done();
  return StepResult::failed(std::string(step) + ": no track at index " + std::to_string(index) +
                            " (the queue has " + std::to_string(count) +
                            (count == 1 ? " track)" : " tracks)"));
}

StepResult checkInsertIndex(long index, long count) {
  // Unlike a track index, index may equal count, which appends; an empty queue accepts 0.
  if (index >= 0 && index <= count) return StepResult::done();
  return StepResult::failed("insert: index " + std::to_string(index) +
                            " is outside the queue (0 to " + std::to_string(count) + ")");
}

}  // namespace hosts
