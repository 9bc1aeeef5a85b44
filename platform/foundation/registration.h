// Foundation's own registration steps and class lookup (not for users).
#pragma once

#include "objc/objc.h"

namespace foundation {
// The registered class of that name; stops the program when a class is used
// before Foundation registered it, which would be a bug in the load order.
Class classNamed(const char* name);

// One per source file, called in this order by registerClasses().
void registerStrings();
void registerNumbers();
void registerData();
void registerArrays();
void registerDictionaries();
void registerExceptions();
void registerDates();
void registerBundles();
void registerUUIDs();
void registerInvocations();
void registerSets();
void registerIndexes();
void registerURLs();
void registerValues();
void registerObjectAdditions();
void registerPlistFiles();
// Made after every class exists: the exception names.
void makeExceptionNames();
}  // namespace foundation
