// Property-list files read into and written from Foundation objects.
#include "foundation/plist_files.h"

#include "foundation/NSString.h"
#include "foundation/device_path.h"
#include "foundation/plist_bridge.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

// Both file readers come through here, so a path is mapped under the device root before it is
// opened; the writer does the same mapping itself.
std::optional<plist::Value> readDevice(const std::string& path) {
  return plist::readFile(platform::devicePath(path));
}

// A class counts as its own subclass. The walk starts at `cls` because class methods receive a
// class as self, while isKindOf would start from an object's class.
bool isSubclassOf(Class cls, Class base) {
  for (Class c = cls; c; c = class_getSuperclass(c)) {
    if (c == base) return true;
  }
  return false;
}

Ref<> dictionaryWithContentsOfFile(Class self, SEL, id path) {
  NSString* p = ns_cast<NSString>(path);
  if (!p) return nil;
  // The receiver decides mutability: sent to NSMutableDictionary or a subclass of it, the message
  // yields mutable containers.
  return NSDictionaryWithContentsOfFile(p->str(), isSubclassOf(self, NSMutableDictionary::cls()));
}
Ref<> arrayWithContentsOfFile(Class self, SEL, id path) {
  NSString* p = ns_cast<NSString>(path);
  if (!p) return nil;
  return NSArrayWithContentsOfFile(p->str(), isSubclassOf(self, NSMutableArray::cls()));
}
BOOL writeToFile(id self, SEL, id path, BOOL atomically) {
  NSString* p = ns_cast<NSString>(path);
  if (!p) return NO;
  return NSWritePropertyListFile(self, p->str(), plist::Format::kXml, atomically);
}

}  // namespace

Ref<NSDictionary> NSDictionaryWithContentsOfFile(const std::string& path, bool mutableContainers) {
  std::optional<plist::Value> v = readDevice(path);
  // The root must be a dictionary; a file holding an array at the top gives nil here, before the
  // cast below could mislabel it.
  if (!v || !v->get<plist::Dict>()) return nil;
  return ref_cast<NSDictionary>(foundation::fromPlistValue(*v, mutableContainers));
}

Ref<NSArray> NSArrayWithContentsOfFile(const std::string& path, bool mutableContainers) {
  std::optional<plist::Value> v = readDevice(path);
  if (!v || !v->get<plist::Array>()) return nil;
  return ref_cast<NSArray>(foundation::fromPlistValue(*v, mutableContainers));
}

bool NSWritePropertyListFile(id obj, const std::string& path, plist::Format format,
                             bool atomically) {
  // Conversion comes before any writing, so an object that a property list cannot hold returns
  // false with the file untouched.
  std::optional<plist::Value> v = foundation::toPlistValue(obj);
  if (!v) return false;
  return plist::writeFile(platform::devicePath(path), *v, format, atomically).ok();
}

void foundation::registerPlistFiles() {
  Class dict = NSDictionary::cls();
  // Class methods live on the metaclass, which is the class of the class object; instance methods
  // go on the class itself. Mutable subclasses inherit both, so the readers inspect self.
  Class dictMeta = object_getClass(reinterpret_cast<id>(dict));
  addMethod<&dictionaryWithContentsOfFile>(dictMeta, "dictionaryWithContentsOfFile:"_sel, "@@:@");
  addMethod<&writeToFile>(dict, "writeToFile:atomically:"_sel, "B@:@B");
  Class array = NSArray::cls();
  Class arrayMeta = object_getClass(reinterpret_cast<id>(array));
  addMethod<&arrayWithContentsOfFile>(arrayMeta, "arrayWithContentsOfFile:"_sel, "@@:@");
  addMethod<&writeToFile>(array, "writeToFile:atomically:"_sel, "B@:@B");
}
