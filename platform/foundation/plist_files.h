// Property-list files as Foundation objects.
//
//   Ref<NSDictionary> prefs =
//   NSDictionaryWithContentsOfFile("/var/mobile/Library/Preferences/x.plist"); if (!prefs) ...   //
//   missing, unreadable, not a property list, or not a dictionary
//
// The same as the messages dictionaryWithContentsOfFile:,
// arrayWithContentsOfFile: (on NSDictionary / NSArray and their mutable
// subclasses, which answer mutable containers) and writeToFile:atomically:.
// Paths go through platform::devicePath. XML and binary files are read alike;
// writing makes XML (binary through NSWritePropertyListFile, for tests and tools).
#pragma once

#include <string>

#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "plist/file.h"

Ref<NSDictionary> NSDictionaryWithContentsOfFile(const std::string& path,
                                                 bool mutableContainers = false);
Ref<NSArray> NSArrayWithContentsOfFile(const std::string& path, bool mutableContainers = false);
// False when obj is not a property list or the file cannot be written.
bool NSWritePropertyListFile(id obj, const std::string& path,
                             plist::Format format = plist::Format::kXml, bool atomically = true);
