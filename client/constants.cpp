// The exported string constants, defined with the header's own type (which
// the compiler checks here). Strings are runtime objects, so each is made
// during the library's static initialisation; every literal's string is made
// once and shared, so "skipNext"_ns anywhere in the product is kSkipNext's
// own object. Code that runs at load (the adapters' initialisers) may run
// before this file's initialisation and therefore uses the literals, never
// these constants.
#include "client/Ondeck.h"
#include "foundation/NSString.h"

extern "C" {
NSString* const kShowOndeck = "se.quillstone.ondeck/showOndeck"_ns;
NSString* const kHideOndeck = "se.quillstone.ondeck/hideOndeck"_ns;
NSString* const kUpdateLabels = "se.quillstone.ondeck/updateLabels"_ns;
NSString* const kApp = "app"_ns;
NSString* const kMetadata = "metadata"_ns;
NSString* const kTitle = "title"_ns;
NSString* const kSubtitle = "subtitle"_ns;
NSString* const kSkipable = "skipable"_ns;
NSString* const kArtwork = "artwork"_ns;
NSString* const kSkipNext = "skipNext"_ns;
NSString* const kManualUpdate = "manualUpdate"_ns;
}
