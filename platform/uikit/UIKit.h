// The UIKit stand-in: include this one header.
#pragma once

#include "uikit/UIApplication.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"
#include "uikit/artwork_generator.h"
#include "uikit/pixels.h"
#include "uikit/png_codec.h"
