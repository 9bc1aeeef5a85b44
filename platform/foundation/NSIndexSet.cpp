// NSIndexSet, NSMutableIndexSet and NSIndexPath.
#include "foundation/NSIndexSet.h"

#include <algorithm>
#include <functional>
#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/collection_methods.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace {

// NSNotFound is never a member: the largest index is one below it.
constexpr NSUInteger kMaxIndex = NSNotFound - 1;

// The class is a parameter so that a factory message sent to a subclass creates an instance of
// that subclass.
Ref<NSIndexSet> newIndexSet(Class cls) {
  return ref_cast<NSIndexSet>(class_createInstance(cls, 0));
}

// self may be an instance or a class cast to id. Only a class has a metaclass as its own class, so
// that test picks between "-[" with the object's class name and "+[" with the name of self.
[[noreturn]] void raiseRange(id self, const char* sel, NSRange r) {
  NSRaise(
      NSRangeException,
      std::string(class_isMetaClass(object_getClass(self)) ? "+[" : "-[") +
          (class_isMetaClass(object_getClass(self)) ? class_getName(reinterpret_cast<Class>(self))
                                                    : class_getName(object_getClass(self))) +
          " " + sel + "]: range {" + std::to_string(r.location) + ", " + std::to_string(r.length) +
          "} exceeds maximum index value of " + "NSNotFound - 1");
}

void addRange(NSIndexSet* s, id self, const char* sel, NSRange r) {
  // An empty range adds nothing wherever it starts, so {NSNotFound, 0} does not raise. Returning
  // here also keeps length - 1 below from wrapping around.
  if (r.length == 0) return;
  // Compares by subtraction because location + length could overflow. The first test ensures that
  // kMaxIndex - location does not wrap. At location kMaxIndex a length of 1 passes (0 > 0 is
  // false), while a length of 2 raises (1 > 0).
  if (r.location > kMaxIndex || r.length - 1 > kMaxIndex - r.location) raiseRange(self, sel, r);
  // Runs include their last index: the range {2, 3} becomes the run [2, 4].
  s->addRun(r.location, r.location + r.length - 1);
}

Ref<> indexSet(Class self, SEL) {
  return newIndexSet(self);
}
Ref<> indexSetWithIndex(Class self, SEL, NSUInteger i) {
  Ref<NSIndexSet> s = newIndexSet(self);
  addRange(s, reinterpret_cast<id>(self), "indexSetWithIndex:", NSMakeRange(i, 1));
  return s;
}
Ref<> indexSetWithRange(Class self, SEL, NSRange r) {
  Ref<NSIndexSet> s = newIndexSet(self);
  addRange(s, reinterpret_cast<id>(self), "indexSetWithIndexesInRange:", r);
  return s;
}
BOOL containsIndex(NSIndexSet* self, SEL, NSUInteger i) {
  return self->contains(i);
}
NSUInteger count(NSIndexSet* self, SEL) {
  return self->count();
}
NSUInteger firstIndex(NSIndexSet* self, SEL) {
  return self->first();
}
NSUInteger lastIndex(NSIndexSet* self, SEL) {
  return self->last();
}
BOOL isEqual(NSIndexSet* self, SEL, id other) {
  NSIndexSet* o = ns_cast<NSIndexSet>(other);
  // Comparing the runs is enough because addRun joins touching runs, so a given set of indexes has
  // a single representation.
  return o && o->runs == self->runs;
}
NSUInteger hash(NSIndexSet* self, SEL) {
  // Equal sets have equal counts, as a hash requires. Sets of the same size, such as {1} and {2},
  // collide and are told apart by isEqual.
  return self->count();
}
Ref<> description(NSIndexSet* self, SEL) {
  std::string s = "[number of indexes: " + std::to_string(self->count()) + " (in " +
                  std::to_string(self->runs.size()) + " ranges), indexes: (";
  for (size_t k = 0; k < self->runs.size(); ++k) {
    auto [a, b] = self->runs[k];
    if (k) s += " ";
    // A run of one index prints as a single number. The runs [1, 1] and [4, 6] give "[number of
    // indexes: 4 (in 2 ranges), indexes: (1 4-6)]".
    s += a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
  }
  return NSString::make(s + ")]");
}
// Copies the run vector, so later changes to either set do not reach the other.
Ref<> copyAs(Class cls, NSIndexSet* self) {
  Ref<NSIndexSet> s = newIndexSet(cls);
  s->runs = self->runs;
  return s;
}
using Copies = foundation::CopyMethods<NSIndexSet, NSMutableIndexSet, &copyAs>;
void addIndex(NSIndexSet* self, SEL, NSUInteger i) {
  addRange(self, self, "addIndex:", NSMakeRange(i, 1));
}
void addIndexesInRange(NSIndexSet* self, SEL, NSRange r) {
  addRange(self, self, "addIndexesInRange:", r);
}
void removeIndex(NSIndexSet* self, SEL, NSUInteger i) {
  self->removeIndex(i);
}
void removeAllIndexes(NSIndexSet* self, SEL) {
  self->runs.clear();
}

// NSIndexPath ---------------------------------------------------------------------

Ref<> indexPathForRow(Class, SEL, NSInteger row, NSInteger section) {
  return NSIndexPath::forRow(row, section);
}
Ref<> indexPathWithIndex(Class, SEL, NSUInteger i) {
  // A path of one index reads back as section i and row 0, since row() needs a second element.
  return NSIndexPath::make({i});
}
NSInteger rowOf(NSIndexPath* self, SEL) {
  return self->row();
}
NSInteger sectionOf(NSIndexPath* self, SEL) {
  return self->section();
}
NSUInteger lengthOf(NSIndexPath* self, SEL) {
  return self->path.size();
}
NSUInteger indexAtPosition(NSIndexPath* self, SEL, NSUInteger position) {
  return position < self->path.size() ? self->path[position] : NSNotFound;
}
BOOL pathIsEqual(NSIndexPath* self, SEL, id other) {
  NSIndexPath* o = ns_cast<NSIndexPath>(other);
  return o && o->path == self->path;
}
NSUInteger pathHash(NSIndexPath* self, SEL) {
  NSUInteger h = self->path.size();
  // Starts from the length and multiplies before mixing in each index, so the order of the indexes
  // affects the result. Equal paths go through the same steps and hash alike, which matches
  // pathIsEqual.
  for (NSUInteger i : self->path) h = h * 1000003u ^ std::hash<NSUInteger>()(i);
  return h;
}
long long pathCompare(NSIndexPath* self, SEL, id other) {
  NSIndexPath* o = ns_cast<NSIndexPath>(other);
  if (!o) NSRaise(NSInvalidArgumentException, "-[NSIndexPath compare:]: nil argument");
  // Equality is settled first because lexicographical_compare returns false both for equal and for
  // greater paths. A prefix sorts before the longer path: {0} against {0, 4} gives -1, and {1, 0}
  // against {0, 9} gives 1.
  if (self->path == o->path) return 0;
  return std::lexicographical_compare(self->path.begin(), self->path.end(), o->path.begin(),
                                      o->path.end())
             ? -1
             : 1;
}
Ref<> pathDescription(NSIndexPath* self, SEL) {
  std::string s;
  // The separator goes in front of every index but the first: {0, 4} becomes "0 - 4".
  for (NSUInteger i : self->path) s += (s.empty() ? "" : " - ") + std::to_string(i);
  char head[64];
  std::snprintf(head, sizeof head,
                "<NSIndexPath: %p> {length = %zu, path = ", static_cast<void*>(self),
                self->path.size());
  return NSString::make(head + s + "}");
}
Ref<> pathCopy(NSIndexPath* self, SEL, void*) {
  // None of the messages registered for NSIndexPath changes the path, so a copy can share the
  // object.
  return self;
}

}  // namespace

Class NSIndexSet::cls() {
  static Class c = foundation::classNamed("NSIndexSet");
  return c;
}

Ref<NSIndexSet> NSIndexSet::make(std::initializer_list<NSUInteger> indexes) {
  Ref<NSIndexSet> s = newIndexSet(cls());
  // Order and duplicates in the list do not matter. Adding 3, 1, 2, 2 gives [3, 3], then [1, 1]
  // [3, 3], then the single run [1, 3], which the second 2 leaves unchanged.
  for (NSUInteger i : indexes) addRange(s, s, "addIndex:", NSMakeRange(i, 1));
  return s;
}

bool NSIndexSet::contains(NSUInteger i) const {
  // Finds the first run that starts after i; the run just before it is the only one that can hold
  // i. With runs [2, 4] and [8, 9], i = 5 finds [8, 9], steps back to [2, 4] and fails because 5 >
  // 4.
  auto it = std::upper_bound(runs.begin(), runs.end(), i,
                             [](NSUInteger v, const auto& run) { return v < run.first; });
  // Either the set is empty or i lies below the first run, so there is no earlier run to step back
  // to.
  if (it == runs.begin()) return false;
  --it;
  return i <= it->second;
}

NSUInteger NSIndexSet::count() const {
  NSUInteger n = 0;
  // Both ends belong to the run, hence the + 1: [2, 4] counts 3.
  for (auto [a, b] : runs) n += b - a + 1;
  return n;
}

std::vector<NSUInteger> NSIndexSet::indexes() const {
  std::vector<NSUInteger> out;
  for (auto [a, b] : runs) {
    // Stops on equality after the push instead of testing i <= b, so the loop ends even if b is
    // the largest NSUInteger, where ++i would wrap to 0.
    for (NSUInteger i = a;; ++i) {
      out.push_back(i);
      if (i == b) break;
    }
  }
  return out;
}

// Rebuilds the vector in one pass and keeps it sorted, disjoint and without touching runs. Expects
// first <= last and does not check it or the NSNotFound limit; addRange does that for its callers.
void NSIndexSet::addRun(NSUInteger first, NSUInteger last) {
  // Merge every run that overlaps or touches [first, last].
  std::vector<std::pair<NSUInteger, NSUInteger>> out;
  out.reserve(runs.size() + 1);
  bool placed = false;
  for (auto run : runs) {
    // A run counts as before or after only if at least one index lies between it and the new one.
    // Next to [2, 4], first = 5 merges (5 < 5 is false) and first = 6 stays separate. The tests
    // against NSUIntegerMax keep the + 1 from wrapping to 0.
    bool before = run.second != NSUIntegerMax && run.second + 1 < first;
    bool after = last != NSUIntegerMax && last + 1 < run.first;
    if (before) {
      out.push_back(run);
    } else if (after) {
      // The runs are sorted, so once one lies after the new run no later one can merge, and first
      // and last are final. The flag keeps the new run from being inserted twice.
      if (!placed) {
        out.emplace_back(first, last);
        placed = true;
      }
      out.push_back(run);
    } else {
      first = std::min(first, run.first);
      last = std::max(last, run.second);
    }
  }
  // No existing run lay after the new one, which includes the case of an empty set.
  if (!placed) out.emplace_back(first, last);
  // contains, first and last depend on this order.
  std::sort(out.begin(), out.end());
  runs = std::move(out);
}

void NSIndexSet::removeIndex(NSUInteger i) {
  for (size_t k = 0; k < runs.size(); ++k) {
    // a and b are copies, so b still holds the old end when the split below has already shortened
    // the run.
    auto [a, b] = runs[k];
    if (i < a || i > b) continue;
    if (a == b) {
      runs.erase(runs.begin() + static_cast<ptrdiff_t>(k));
    } else if (i == a) {
      // The run has at least two indexes here, so moving one end inward cannot leave it empty.
      runs[k].first = a + 1;
    } else if (i == b) {
      runs[k].second = b - 1;
    } else {
      // Splits the run around i: removing 4 from [2, 6] leaves [2, 3] and [5, 6].
      runs[k].second = i - 1;
      runs.insert(runs.begin() + static_cast<ptrdiff_t>(k) + 1, {i + 1, b});
    }
    // Runs are disjoint, so no other run can hold i.
    return;
  }
}

Class NSMutableIndexSet::cls() {
  static Class c = foundation::classNamed("NSMutableIndexSet");
  return c;
}

Ref<NSMutableIndexSet> NSMutableIndexSet::make(std::initializer_list<NSUInteger> indexes) {
  Ref<NSMutableIndexSet> s = ref_cast<NSMutableIndexSet>(newIndexSet(cls()));
  for (NSUInteger i : indexes) addRange(s, s, "addIndex:", NSMakeRange(i, 1));
  return s;
}

Class NSIndexPath::cls() {
  static Class c = foundation::classNamed("NSIndexPath");
  return c;
}

Ref<NSIndexPath> NSIndexPath::make(std::vector<NSUInteger> path) {
  Ref<NSIndexPath> p = ref_cast<NSIndexPath>(class_createInstance(cls(), 0));
  p->path = std::move(path);
  return p;
}

void foundation::registerIndexes() {
  // NSIndexSet is built before NSMutableIndexSet, which names it as its superclass.
  ClassBuilder("NSIndexSet", "NSObject")
      .storage<NSIndexSet>()
      .classMethod<&indexSet>("indexSet", "@@:")
      .classMethod<&indexSetWithIndex>("indexSetWithIndex:", "@@:Q")
      .classMethod<&indexSetWithRange>("indexSetWithIndexesInRange:", "@@:{_NSRange=QQ}")
      .method<&containsIndex>("containsIndex:", "B@:Q")
      .method<&count>("count", "Q@:")
      .method<&firstIndex>("firstIndex", "Q@:")
      .method<&lastIndex>("lastIndex", "Q@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&isEqual>("isEqualToIndexSet:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .method<&description>("description", "@@:")
      .method<&Copies::copyImmutable>("copyWithZone:", "@@:^v")
      .method<&Copies::mutableCopy>("mutableCopyWithZone:", "@@:^v")
      .build();
  // Replaces the inherited copyWithZone: and adds the changing messages; reading, comparing and
  // mutableCopyWithZone: come from NSIndexSet.
  ClassBuilder("NSMutableIndexSet", "NSIndexSet")
      .storage<NSMutableIndexSet>()
      .method<&Copies::copyMutable>("copyWithZone:", "@@:^v")
      .method<&addIndex>("addIndex:", "v@:Q")
      .method<&addIndexesInRange>("addIndexesInRange:", "v@:{_NSRange=QQ}")
      .method<&removeIndex>("removeIndex:", "v@:Q")
      .method<&removeAllIndexes>("removeAllIndexes", "v@:")
      .build();
  // Row and item are two names for the second index of the path, so both selectors share one
  // function.
  ClassBuilder("NSIndexPath", "NSObject")
      .storage<NSIndexPath>()
      .classMethod<&indexPathForRow>("indexPathForRow:inSection:", "@@:qq")
      .classMethod<&indexPathForRow>("indexPathForItem:inSection:", "@@:qq")
      .classMethod<&indexPathWithIndex>("indexPathWithIndex:", "@@:Q")
      .method<&rowOf>("row", "q@:")
      .method<&rowOf>("item", "q@:")
      .method<&sectionOf>("section", "q@:")
      .method<&lengthOf>("length", "Q@:")
      .method<&indexAtPosition>("indexAtPosition:", "Q@:Q")
      .method<&pathIsEqual>("isEqual:", "B@:@")
      .method<&pathHash>("hash", "Q@:")
      .method<&pathCompare>("compare:", "q@:@")
      .method<&pathDescription>("description", "@@:")
      .method<&pathCopy>("copyWithZone:", "@@:^v")
      .build();
}
