// The whole object runtime: include this one header.
#pragma once

#include "objc/NSObject.h"
#include "objc/block.h"
#include "objc/class_builder.h"
#include "objc/exception.h"
#include "objc/message.h"
#include "objc/objc.h"
