// The order in which the platform's parts register themselves when the
// library loads: each part runs one load function with its priority, as
//   __attribute__((constructor(PLATFORM_LOAD_FOUNDATION))) static void load() {...}
// Lower numbers run first; every part sits above the layers it uses.
#pragma once

#define PLATFORM_LOAD_OBJC 101
#define PLATFORM_LOAD_FOUNDATION 102
#define PLATFORM_LOAD_DISPATCH 103
#define PLATFORM_LOAD_BUS 104
#define PLATFORM_LOAD_NOTIFICATIONS 105
#define PLATFORM_LOAD_UIKIT 106
#define PLATFORM_LOAD_MEDIAPLAYER 107
#define PLATFORM_LOAD_LOADER 108
