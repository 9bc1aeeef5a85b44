#include <gtest/gtest.h>

#include <cstring>

#include "objc/runtime_internal.h"
#include "test_classes.h"

using namespace objc_test;

namespace {

int answer(id, SEL) {
  return 7;
}
int otherAnswer(id, SEL) {
  return 8;
}
double half(id, SEL, double d) {
  return d / 2;
}
Ref<> echo(id, SEL, id o) {
  return o;
}
size_t lengthOf(id, SEL, const char* text) {
  return std::strlen(text);
}
Ref<> classAnswer(Class self, SEL) {
  return Ref<>(reinterpret_cast<id>(self));
}

TEST(Messaging, ANilReceiverGivesAZeroValueOfEveryKind) {
  id none = nil;
  EXPECT_EQ(msgSend<int>(none, "count"_sel), 0);
  EXPECT_EQ(msgSend<unsigned long long>(none, "count"_sel), 0u);
  EXPECT_EQ(msgSend<long long>(none, "count"_sel), 0);
  EXPECT_EQ(msgSend<BOOL>(none, "isEqual:"_sel, none), NO);
  EXPECT_EQ(msgSend<char>(none, "c"_sel), 0);
  EXPECT_EQ(msgSend<double>(none, "d"_sel), 0.0);
  EXPECT_EQ(msgSend<float>(none, "f"_sel), 0.0f);
  EXPECT_EQ(msgSend<Ref<>>(none, "o"_sel), nil);
  EXPECT_EQ(msgSend<Class>(none, "class"_sel), nil);
  EXPECT_EQ(msgSend<SEL>(none, "s"_sel), nullptr);
  EXPECT_EQ(msgSend<CGSize>(none, "size"_sel), (CGSize{0, 0}));
  msgSend<void>(none, "anything:"_sel, 1, 2.0);  // no effect, no crash
}

TEST(Messaging, AnUnrecognisedSelectorRaisesNamingClassAndSelector) {
  Class cls = plainClass("Mute");
  Ref<> obj = make(cls);
  try {
    msgSend<void>(obj, "missingMethod:"_sel, obj);
    FAIL() << "no exception";
  } catch (const ObjCException& e) {
    EXPECT_EQ(e.name(), "NSInvalidArgumentException");
    EXPECT_EQ(e.reason(), std::string("-[") + class_getName(cls) +
                              " missingMethod:]: unrecognized selector sent to instance");
  }
  try {
    msgSend<void>(cls, "missingClassMethod"_sel);
    FAIL() << "no exception";
  } catch (const ObjCException& e) {
    EXPECT_EQ(e.reason(), std::string("+[") + class_getName(cls) +
                              " missingClassMethod]: unrecognized selector sent to class");
  }
}

TEST(Messaging, ClassMethodsAreMessagesToTheClassObject) {
  Class cls = ClassBuilder(uniqueName("Meta").c_str(), "NSObject")
                  .classMethod<&classAnswer>("shared", "@@:")
                  .build();
  EXPECT_EQ(msgSend<Ref<>>(cls, "shared"_sel).get(), reinterpret_cast<id>(cls));
  EXPECT_TRUE(class_isMetaClass(object_getClass(reinterpret_cast<id>(cls))));
  EXPECT_EQ(msgSend<Class>(cls, "class"_sel), cls);
  // Root instance methods answer class messages too.
  EXPECT_TRUE(msgSend<BOOL>(cls, "respondsToSelector:"_sel, "shared"_sel));
  EXPECT_FALSE(msgSend<BOOL>(cls, "instancesRespondToSelector:"_sel, "shared"_sel));
  EXPECT_EQ(objc_getMetaClass(class_getName(cls)), object_getClass(reinterpret_cast<id>(cls)));
  EXPECT_EQ(objc_getClass("NoSuchClassAnywhere"), nil);
}

TEST(Messaging, AddMethodKeepsAnExistingMethodAndOverridesAnInheritedOne) {
  Class base =
      ClassBuilder(uniqueName("Base").c_str(), "NSObject").method<&answer>("answer", "i@:").build();
  Class derived = plainClass("Derived", base);
  Ref<> b = make(base);
  Ref<> d = make(derived);

  // The class itself has the method: it stays.
  EXPECT_FALSE(class_addMethod(base, "answer"_sel, imp<&otherAnswer>(), "i@:"));
  EXPECT_EQ(msgSend<int>(b, "answer"_sel), 7);
  // Only the superclass has it: an override is added to the subclass only.
  EXPECT_TRUE(class_addMethod(derived, "answer"_sel, imp<&otherAnswer>(), "i@:"));
  EXPECT_EQ(msgSend<int>(d, "answer"_sel), 8);
  EXPECT_EQ(msgSend<int>(b, "answer"_sel), 7);
  EXPECT_FALSE(class_addMethod(nil, "answer"_sel, imp<&otherAnswer>(), "i@:"));
}

TEST(Messaging, ReplaceMethodSwapsOrAdds) {
  Class cls =
      ClassBuilder(uniqueName("Swap").c_str(), "NSObject").method<&answer>("answer", "i@:").build();
  Ref<> obj = make(cls);
  EXPECT_EQ(class_replaceMethod(cls, "answer"_sel, imp<&otherAnswer>(), "i@:"), imp<&answer>());
  EXPECT_EQ(msgSend<int>(obj, "answer"_sel), 8);
  EXPECT_EQ(class_replaceMethod(cls, "half:"_sel, imp<&half>(), "d@:d"), nullptr);
  EXPECT_EQ(msgSend<double>(obj, "half:"_sel, 5.0), 2.5);
  EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(cls, "half:"_sel)), "d@:d");
}

// The lookup cache remembers what a selector found, a method or none; what
// changes later is seen at once by the class and by its subclasses, whose
// caches already hold the old answer.
TEST(Messaging, CachedAnswersFollowMethodsAddedAndHookedLater) {
  Class base = plainClass("CacheBase");
  Class middle = plainClass("CacheMiddle", base);
  Class leaf = plainClass("CacheLeaf", middle);
  Ref<> obj = make(leaf);
  Class leafMeta = object_getClass(reinterpret_cast<id>(leaf));
  SEL sel = sel_registerName(uniqueName("lateAnswer").c_str());
  // Misses, asked twice: the second answer comes from the cache.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(msgSend<BOOL>(obj, "respondsToSelector:"_sel, sel));
    EXPECT_FALSE(class_respondsToSelector(middle, sel));
    EXPECT_FALSE(class_respondsToSelector(leafMeta, sel));
  }
  // Added to the root of the three: every cache that said no says yes.
  ASSERT_TRUE(class_addMethod(base, sel, imp<&answer>(), "i@:"));
  EXPECT_TRUE(msgSend<BOOL>(obj, "respondsToSelector:"_sel, sel));
  EXPECT_TRUE(class_respondsToSelector(middle, sel));
  EXPECT_EQ(msgSend<int>(obj, sel), 7);
  // A class method of the base is found by the subclasses' metaclasses.
  EXPECT_FALSE(class_respondsToSelector(leafMeta, sel));
  ASSERT_TRUE(
      class_addMethod(object_getClass(reinterpret_cast<id>(base)), sel, imp<&answer>(), "i@:"));
  EXPECT_TRUE(class_respondsToSelector(leafMeta, sel));
  EXPECT_EQ(msgSend<int>(leaf, sel), 7);
  // A hook on the base's method reaches the leaf, whose cache holds it.
  method_setImplementation(class_getInstanceMethod(base, sel), imp<&otherAnswer>());
  EXPECT_EQ(msgSend<int>(obj, sel), 8);
  // An override in the middle takes over for the leaf, not for the base.
  ASSERT_TRUE(class_addMethod(middle, sel, imp<&answer>(), "i@:"));
  EXPECT_EQ(msgSend<int>(obj, sel), 7);
  EXPECT_EQ(msgSend<int>(make(base), sel), 8);
  // Replacing the middle's implementation is seen through the leaf's cache.
  class_replaceMethod(middle, sel, imp<&otherAnswer>(), "i@:");
  EXPECT_EQ(msgSend<int>(obj, sel), 8);
}

// A class asked more selectors than its largest cache holds still answers
// each one right: what the cache has no room for is looked up each time.
TEST(Messaging, AClassAskedMoreSelectorsThanItsCacheHoldsAnswersEachOne) {
  Class cls = plainClass("Curious");
  std::vector<SEL> asked;
  for (size_t i = 0; i < objc::kCacheMaxCapacity; ++i) {
    asked.push_back(sel_registerName(uniqueName("curious").c_str()));
    ASSERT_FALSE(class_respondsToSelector(cls, asked.back()));
  }
  EXPECT_EQ(objc::cacheCapacity(cls), objc::kCacheMaxCapacity);
  // Both an entry the cache holds and one it had no room for see a method
  // added later.
  ASSERT_TRUE(class_addMethod(cls, asked.front(), imp<&answer>(), "i@:"));
  ASSERT_TRUE(class_addMethod(cls, asked.back(), imp<&otherAnswer>(), "i@:"));
  Ref<> obj = make(cls);
  EXPECT_EQ(msgSend<int>(obj, asked.front()), 7);
  EXPECT_EQ(msgSend<int>(obj, asked.back()), 8);
  EXPECT_FALSE(class_respondsToSelector(cls, asked[asked.size() / 2]));
  EXPECT_EQ(objc::cacheCapacity(cls), objc::kCacheMaxCapacity);
}

BOOL answersEverything(id, SEL, SEL) {
  return YES;
}
BOOL answersNothing(id, SEL, SEL) {
  return NO;
}
void disposeSelf(id self, SEL) {
  object_dispose(self);
}

// respondsToSelector: as NSObject defines it, then overridden, hooked and
// replaced: every send sees the implementation the class has at the time.
TEST(Messaging, RespondsToSelectorSendsFollowOverridesAndHooks) {
  Class base = plainClass("AskBase");
  Class leaf = plainClass("AskLeaf", base);
  Ref<> obj = make(leaf);
  SEL absent = sel_registerName(uniqueName("neverDefined").c_str());
  SEL responds = "respondsToSelector:"_sel;
  EXPECT_FALSE(msgSend<BOOL>(obj, responds, absent));
  EXPECT_TRUE(msgSend<BOOL>(obj, responds, "class"_sel));
  // Sent to a class it asks about class methods.
  EXPECT_TRUE(msgSend<BOOL>(leaf, responds, "new"_sel));
  EXPECT_FALSE(msgSend<BOOL>(leaf, responds, absent));

  // An override in the base answers for the leaf, not for other classes.
  ASSERT_TRUE(class_addMethod(base, responds, imp<&answersEverything>(), "B@::"));
  EXPECT_TRUE(msgSend<BOOL>(obj, responds, absent));
  EXPECT_FALSE(msgSend<BOOL>(make(plainClass("AskOther")), responds, absent));
  // A class made after the override inherits it.
  EXPECT_TRUE(msgSend<BOOL>(make(plainClass("AskLater", leaf)), responds, absent));
  // Hooked, and then given back NSObject's own implementation.
  Method own = class_getOwnMethod(base, responds);
  IMP overriding = method_setImplementation(own, imp<&answersNothing>());
  EXPECT_FALSE(msgSend<BOOL>(obj, responds, "class"_sel));
  IMP root = method_getImplementation(class_getInstanceMethod(objc_getClass("NSObject"), responds));
  method_setImplementation(own, root);
  EXPECT_TRUE(msgSend<BOOL>(obj, responds, "class"_sel));
  EXPECT_FALSE(msgSend<BOOL>(obj, responds, absent));
  method_setImplementation(own, overriding);
  EXPECT_TRUE(msgSend<BOOL>(obj, responds, absent));

  // A hook on NSObject's own method reaches every class; undone afterwards.
  Method rootMethod = class_getInstanceMethod(objc_getClass("NSObject"), responds);
  method_setImplementation(rootMethod, imp<&answersEverything>());
  bool hooked = msgSend<BOOL>(make(plainClass("AskPlain")), responds, absent);
  method_setImplementation(rootMethod, root);
  EXPECT_TRUE(hooked);
  EXPECT_FALSE(msgSend<BOOL>(make(plainClass("AskPlain")), responds, absent));
}

// A root class of its own has no respondsToSelector: unless it defines one.
TEST(Messaging, ARootClassWithoutRespondsToSelectorDoesNotAnswerIt) {
  Class root = ClassBuilder(uniqueName("OwnRoot").c_str(), static_cast<Class>(nullptr))
                   .method<&disposeSelf>("dealloc", "v@:")
                   .build();
  Ref<> obj = class_createInstance(root, 0);
  EXPECT_THROW(msgSend<BOOL>(obj, "respondsToSelector:"_sel, "dealloc"_sel), ObjCException);
  EXPECT_FALSE(class_respondsToSelector(root, "respondsToSelector:"_sel));
  EXPECT_TRUE(class_respondsToSelector(root, "dealloc"_sel));
}

TEST(Messaging, IntrospectionFollowsTheClassChain) {
  Class base =
      ClassBuilder(uniqueName("Kind").c_str(), "NSObject").method<&echo>("echo:", "@@:@").build();
  Class derived = plainClass("SubKind", base);
  Ref<> d = make(derived);
  EXPECT_TRUE(msgSend<BOOL>(d, "isKindOfClass:"_sel, base));
  EXPECT_TRUE(msgSend<BOOL>(d, "isKindOfClass:"_sel, objc_getClass("NSObject")));
  EXPECT_FALSE(msgSend<BOOL>(d, "isMemberOfClass:"_sel, base));
  EXPECT_TRUE(msgSend<BOOL>(d, "isMemberOfClass:"_sel, derived));
  EXPECT_TRUE(msgSend<BOOL>(d, "respondsToSelector:"_sel, "echo:"_sel));
  EXPECT_FALSE(msgSend<BOOL>(d, "respondsToSelector:"_sel, "nothing"_sel));
  EXPECT_TRUE(msgSend<BOOL>(derived, "instancesRespondToSelector:"_sel, "echo:"_sel));
  EXPECT_EQ(msgSend<Ref<>>(d, "echo:"_sel, d).get(), d.get());
  EXPECT_EQ(class_getSuperclass(derived), base);
}

TEST(Messaging, SuperSendsStartAtTheGivenClass) {
  Class base =
      ClassBuilder(uniqueName("Up").c_str(), "NSObject").method<&answer>("answer", "i@:").build();
  Class derived =
      ClassBuilder(uniqueName("Down").c_str(), base).method<&otherAnswer>("answer", "i@:").build();
  Ref<> d = make(derived);
  EXPECT_EQ(msgSend<int>(d, "answer"_sel), 8);
  EXPECT_EQ(msgSendSuper<int>(base, d, "answer"_sel), 7);
}

TEST(Messaging, ArraysPassAsPointers) {
  Class cls = ClassBuilder(uniqueName("Text").c_str(), "NSObject")
                  .method<&lengthOf>("lengthOf:", "Q@:*")
                  .build();
  char buffer[8] = "abc";
  EXPECT_EQ(msgSend<size_t>(make(cls), "lengthOf:"_sel, "literal"), 7u);
  EXPECT_EQ(msgSend<size_t>(make(cls), "lengthOf:"_sel, buffer), 3u);
}

TEST(Messaging, SelectorsAreInternedByName) {
  EXPECT_EQ(sel_registerName("fetchOndeck"), "fetchOndeck"_sel);
  EXPECT_EQ(sel_getUid("fetchOndeck"), "fetchOndeck"_sel);
  EXPECT_STREQ(sel_getName("serializeTrack:image:"_sel), "serializeTrack:image:");
  EXPECT_NE("a:"_sel, "a"_sel);
}

#ifndef NDEBUG
TEST(MessagingDeathTest, ACallWithTheWrongArgumentTypesStopsTheProgram) {
  Class cls =
      ClassBuilder(uniqueName("Typed").c_str(), "NSObject").method<&half>("half:", "d@:d").build();
  Ref<> obj = make(cls);
  EXPECT_DEATH(msgSend<double>(obj, "half:"_sel, 5), "declared \"d@:d\" but was sent as \"d@:i\"");
  EXPECT_DEATH(msgSend<int>(obj, "half:"_sel, 5.0), "type mismatch");
  EXPECT_DEATH(ClassBuilder(uniqueName("Liar").c_str(), "NSObject").method<&half>("half:", "v@:@"),
               "C\\+\\+ signature is \"d@:d\"");
}
#endif

}  // namespace
