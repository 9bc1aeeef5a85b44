// The selector table: names interned once, compared by address.
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "objc/runtime_internal.h"

namespace {
// Each key views the name stored inside its own objc_selector. The unique_ptr keeps that object at
// one address, so a rehash leaves both the keys and the SELs handed out valid.
struct SelectorTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, std::unique_ptr<objc_selector>> byName;
};
SelectorTable& table() {
  static SelectorTable* t = new SelectorTable;  // lives to the end of the process
  return *t;
}
}  // namespace

SEL sel_registerName(const char* name) {
  if (!name) return nullptr;
  SelectorTable& t = table();
  {
    std::shared_lock read(t.lock);
    auto it = t.byName.find(name);
    if (it != t.byName.end()) return it->second.get();
  }
  // Another thread may have added the name between the two locks, so it is looked up again; both
  // callers then get the same pointer.
  std::unique_lock write(t.lock);
  auto it = t.byName.find(name);
  if (it != t.byName.end()) return it->second.get();
  auto sel = std::make_unique<objc_selector>(objc_selector{name});
  SEL result = sel.get();
  // The key must view sel->name, since the caller's buffer may not outlive the call.
  t.byName.emplace(std::string_view(sel->name), std::move(sel));
  return result;
}

SEL sel_getUid(const char* name) { return sel_registerName(name); }

const char* sel_getName(SEL sel) { return sel ? sel->name.c_str() : "<null selector>"; }
