/*
 * Tests object lifetime in the runtime: construction and destruction of C++ storage, dealloc
 * hooks, associated objects, instance variables, and strong and weak references. Most tests let
 * objects die at the end of an inner scope and then look at two shared records, the journal of
 * events and the count of deallocations. The fixture resets both before each test. The hooks
 * record first and then call the dealloc they replaced, which has to run for the object to be torn
 * down.
 */
#include <gtest/gtest.h>

#include "substrate/substrate.h"
#include "test_classes.h"

using namespace objc_test;

namespace {

Weak<> gWatched;  // read by Watched's destructor

// Its destructor body runs before that of its base Witness, so its journal entry comes before
// "destruct" and shows whether weak references were already cleared.
struct Watched : Witness {
  ~Watched() { journal().push_back(gWatched.lock() ? "weak still loads" : "weak zeroed"); }
};

// Counts deallocations of its instances.
std::atomic<int> gDeallocs{0};
// The implementation the hook replaced, filled in by MSHookMessageEx().
IMP gRootDealloc = nullptr;
void countingDealloc(id self, SEL cmd) {
  ++gDeallocs;
  objc::callImp<void>(gRootDealloc, self, cmd);
}

// The class is made and hooked once, on first use. Hooking it again would save countingDealloc
// itself as the original, and it would then call itself without end.
Class countedClass() {
  static Class cls = [] {
    Class c = plainClass("Counted");
    MSHookMessageEx(c, "dealloc"_sel, imp<&countingDealloc>(), &gRootDealloc);
    return c;
  }();
  return cls;
}

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    journal().clear();
    gDeallocs = 0;
  }
};

TEST_F(Memory, CxxMembersAreBuiltAtAllocAndDestroyedLast) {
  Class cls = ClassBuilder(uniqueName("Life").c_str(), "NSObject").storage<Watched>().build();
  {
    Ref<> obj = make(cls);
    // Set while the object is alive, so that the load in the destructor really tests the clearing;
    // an empty weak reference would give the same journal entry.
    gWatched = Weak<>(obj.get());
    EXPECT_EQ(static_cast<Watched*>(obj.get())->number, 42);
    EXPECT_EQ(journal(), std::vector<std::string>{"construct"});
  }
  // ~Watched runs first (weak already zeroed), then ~Witness.
  EXPECT_EQ(journal(), (std::vector<std::string>{"construct", "weak zeroed", "destruct"}));
}

IMP gWitnessRootDealloc = nullptr;
// The address of gWitnessRootDealloc also serves as the association key, so the test must store
// its value under that same address.
void journalingDealloc(id self, SEL cmd) {
  journal().push_back(objc_getAssociatedObject(self, &gWitnessRootDealloc) ? "hook sees association"
                                                                            : "hook without");
  objc::callImp<void>(gWitnessRootDealloc, self, cmd);
}

TEST_F(Memory, AHookOnDeallocRunsBeforeTheRootDealloc) {
  Class cls = ClassBuilder(uniqueName("Hooked").c_str(), "NSObject").storage<Witness>().build();
  MSHookMessageEx(cls, "dealloc"_sel, imp<&journalingDealloc>(), &gWitnessRootDealloc);
  ASSERT_NE(gWitnessRootDealloc, nullptr);
  // Declared outside the scope so that it outlives obj. It is not a Witness, and so adds nothing
  // to the journal.
  Ref<> extra = make(countedClass());
  {
    Ref<> obj = make(cls);
    objc_setAssociatedObject(obj, &gWitnessRootDealloc, extra, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  }
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"construct", "hook sees association", "destruct"}));
}

TEST_F(Memory, AssociatedObjectsAreReleasedWithTheirObject) {
  // Only the addresses matter, as two distinct keys.
  static char keyA, keyB;
  Weak<> watch;
  {
    Ref<> owner = make(plainClass("Owner"));
    Ref<> value = make(countedClass());
    watch = Weak<>(value.get());
    objc_setAssociatedObject(owner, &keyA, value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    objc_setAssociatedObject(owner, &keyB, value, OBJC_ASSOCIATION_RETAIN);
    // From here on only the two associations own the value.
    value = nil;
    EXPECT_TRUE(watch.lock());
    EXPECT_EQ(objc_copyAssociatedObject(owner, &keyA).get(), watch.lock().get());
    EXPECT_EQ(gDeallocs, 0);
  }
  // Two retains under two keys still end in a single dealloc. The owner dies as well but is not
  // counted, since the hook sits on the Counted class alone.
  EXPECT_EQ(gDeallocs, 1);
  EXPECT_FALSE(watch.lock());
}

TEST_F(Memory, AssociationPoliciesDecideOwnership) {
  static char key;
  Ref<> owner = make(plainClass("Policy"));
  {
    Ref<> value = make(countedClass());
    objc_setAssociatedObject(owner, &key, value, OBJC_ASSOCIATION_ASSIGN);
  }
  EXPECT_EQ(gDeallocs, 1) << "assign does not keep the value alive";
  // The association still holds the address of the dead value, so it is overwritten before
  // anything reads it.
  objc_setAssociatedObject(owner, &key, nil, OBJC_ASSOCIATION_ASSIGN);

  Ref<> value = make(countedClass());
  objc_setAssociatedObject(owner, &key, value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  objc_setAssociatedObject(owner, &key, nil, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  EXPECT_EQ(objc_getAssociatedObject(owner, &key), nil) << "nil clears the association";
  value = nil;
  // The count runs on through the test: one from the assigned value, one from this.
  EXPECT_EQ(gDeallocs, 2) << "clearing released the value";

  Ref<Block> block = makeBlock<void()>([] {});
  objc_setAssociatedObject(owner, &key, block, OBJC_ASSOCIATION_COPY_NONATOMIC);
  EXPECT_EQ(objc_getAssociatedObject(owner, &key), block.get()) << "a block copy is the block";
  objc_removeAssociatedObjects(owner);
  EXPECT_EQ(objc_getAssociatedObject(owner, &key), nil);
}

TEST_F(Memory, IvarStoresRetainTheNewValueAndReleaseTheOld) {
  Class cls = ClassBuilder(uniqueName("Slots").c_str(), "NSObject")
                  .storage<Witness>()
                  .ivar("_held", &Witness::held)
                  .ivar("_number", &Witness::number)
                  .ivar("_extra", "@", sizeof(id), 3)
                  .build();
  // An empty subclass, so every lookup and store below goes through inherited instance variables.
  Class sub = plainClass("SubSlots", cls);
  Ref<> obj = make(sub);
  Ivar held = class_getInstanceVariable(sub, "_held");  // found in the superclass
  Ivar extra = class_getInstanceVariable(sub, "_extra");
  ASSERT_NE(held, nullptr);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(class_getInstanceVariable(sub, "_missing"), nullptr);
  EXPECT_STREQ(ivar_getTypeEncoding(held), "@");
  // An instance variable added by encoding and size is placed behind the C++ storage and must not
  // overlap it.
  EXPECT_GE(ivar_getOffset(extra), static_cast<ptrdiff_t>(sizeof(Witness)));

  // The temporary reference ends with this statement, so a count of 0 means the slot took its own.
  object_setIvar(obj, held, make(countedClass()));
  EXPECT_EQ(gDeallocs, 0) << "the slot owns its value";
  object_setIvar(obj, held, make(countedClass()));
  EXPECT_EQ(gDeallocs, 1) << "the old value was released";
  // The "_held" slot and the C++ member are the same memory, so either route gives the same
  // object.
  EXPECT_EQ(object_getIvar(obj, held), static_cast<Witness*>(obj.get())->held.get());

  object_setIvar(obj, extra, make(countedClass()));
  Ivar number = class_getInstanceVariable(sub, "_number");
  EXPECT_STREQ(ivar_getTypeEncoding(number), "i");
  // The offset is counted in bytes from the start of the object; 42 is the value Witness starts
  // with.
  EXPECT_EQ(*reinterpret_cast<int*>(reinterpret_cast<char*>(obj.get()) + ivar_getOffset(number)), 42);
  obj = nil;
  // One replaced value earlier, plus the current values of "_held" and "_extra", makes three.
  EXPECT_EQ(gDeallocs, 3) << "both slots released at dealloc";
}

IMP gResurrectRoot = nullptr;
// The inner reference takes the count up and down again while the object is already dying. That
// release must not send a second dealloc, which would show as a count of 2.
void resurrectingDealloc(id self, SEL cmd) {
  { Ref<> again(self); }  // retain and release during dealloc
  ++gDeallocs;
  objc::callImp<void>(gResurrectRoot, self, cmd);
}

TEST_F(Memory, DeallocIsSentOnceEvenIfItRetainsItsObject) {
  Class cls = plainClass("Phoenix");
  MSHookMessageEx(cls, "dealloc"_sel, imp<&resurrectingDealloc>(), &gResurrectRoot);
  { Ref<> obj = make(cls); }
  EXPECT_EQ(gDeallocs, 1);
}

TEST_F(Memory, RefsAndWeaksCountCorrectly) {
  Weak<> weak;
  {
    Ref<> a = make(countedClass());
    Ref<> b = a;
    Ref<> c = std::move(b);
    EXPECT_EQ(b, nil);
    weak = a;
    Weak<> copy = weak;
    // a and c shared the object, because moving b into c passed its reference on without adding
    // one. With a gone, c is the only owner.
    a = nil;
    EXPECT_TRUE(copy.lock()) << "c still owns it";
  }
  EXPECT_EQ(gDeallocs, 1);
  EXPECT_FALSE(weak.lock());
  Weak<> empty;
  EXPECT_FALSE(empty.lock());
}

}  // namespace
