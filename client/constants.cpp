// The exported string constants. They point at immortal strings made when the
// product loads (strings are runtime objects, made at run time); this file
// defines the symbols without the header's const, which it alone may write.
#include "foundation/NSString.h"

extern "C" {
NSString* kShowOndeck = nullptr;
NSString* kHideOndeck = nullptr;
NSString* kUpdateLabels = nullptr;
NSString* kApp = nullptr;
NSString* kMetadata = nullptr;
NSString* kTitle = nullptr;
NSString* kSubtitle = nullptr;
NSString* kSkipable = nullptr;
NSString* kArtwork = nullptr;
NSString* kSkipNext = nullptr;
NSString* kManualUpdate = nullptr;
}

namespace client {

void setConstants() {
  kShowOndeck = "se.quillstone.ondeck/showOndeck"_ns;
  kHideOndeck = "se.quillstone.ondeck/hideOndeck"_ns;
  kUpdateLabels = "se.quillstone.ondeck/updateLabels"_ns;
  kApp = "app"_ns;
  kMetadata = "metadata"_ns;
  kTitle = "title"_ns;
  kSubtitle = "subtitle"_ns;
  kSkipable = "skipable"_ns;
  kArtwork = "artwork"_ns;
  kSkipNext = "skipNext"_ns;
  kManualUpdate = "manualUpdate"_ns;
}

}  // namespace client
