// The MediaPlayer stand-in: include this one header.
#pragma once

#include "mediaplayer/MPNowPlayingInfoCenter.h"
