// All of Foundation: include this one header.
#pragma once

#include "foundation/NSArray.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSException.h"
#include "foundation/NSInvocation.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/NSUUID.h"
#include "foundation/device_path.h"
#include "foundation/ns_cast.h"
#include "foundation/ns_types.h"
#include "foundation/plist_bridge.h"
#include "foundation/plist_files.h"
#include "objc/runtime.h"
