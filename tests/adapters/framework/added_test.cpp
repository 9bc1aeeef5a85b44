// Added methods and properties, cached class slots and completions, against
// small test-only classes.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "adapters/framework/class_slot.h"
#include "adapters/framework/completion.h"
#include "adapters/framework/host.h"
#include "adapters/framework/ivar.h"
#include "objc/runtime.h"

using adapters::ClassSlot;
using adapters::completion;
using adapters::Host;
using adapters::installSteps;

namespace {

// Tries the parts of the adapter framework one at a time on small classes made here. For added
// methods and properties the class is registered first and the steps are installed on it by name,
// after which the tests use it through messages. Class slots, completions and instance variables
// are called directly. Ownership is checked with weak references: a test gives up its own strong
// reference and then asks whether the object is still there.
Ref<> newInstance(const char* className) {
  return msgSend<Ref<>>(objc_getClass(className), "new"_sel);
}

// Gives the encoding of the method an instance would answer with, an inherited one included. The
// callers check for null before they compare.
const char* typesOf(const char* className, const char* selector) {
  return method_getTypeEncoding(
      class_getInstanceMethod(objc_getClass(className), sel_registerName(selector)));
}

// ---------------------------------------------------------------------------
// Added methods

int gAdded = 0;
void addedFetch(id, SEL) {
  ++gAdded;
}
// Hands its first object argument straight back, so the caller can tell that the argument arrived
// in its place.
Ref<> addedSerialize(id, SEL, id track, id image) {
  return track;
}
Ref<> addedSerializeSkipable(id, SEL, id track, id image, BOOL skipable) {
  return image;
}
// Counted apart from gAdded, so a test can tell the class's own method from the added one of the
// same name.
int gOwn = 0;
void appOwnFetch(id, SEL) {
  ++gOwn;
}

using Queue = Host<"TestAddedQueue">;

TEST(AddedMethods, AreRegisteredWithTheirTypeEncodingsAndAnswerMessages) {
  ClassBuilder("TestAddedQueue", "NSObject").build();
  installSteps({
      Queue::method<"fetchOndeck", addedFetch>("v@:"),
      Queue::method<"serializeTrack:image:", addedSerialize>("@@:@@"),
      Queue::method<"serializeTrack:image:skipable:", addedSerializeSkipable>("@@:@@B"),
  });
  // An encoding lists the result, then the receiver and the selector, then the arguments. "@@:@@B"
  // is an object result, @ and : for the two hidden arguments, two objects and a boolean.
  struct Row {
    const char* selector;
    const char* types;
  };
  const Row kCases[] = {
      {"fetchOndeck", "v@:"},
      {"serializeTrack:image:", "@@:@@"},
      {"serializeTrack:image:skipable:", "@@:@@B"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.selector);
    ASSERT_NE(typesOf("TestAddedQueue", row.selector), nullptr);
    EXPECT_STREQ(typesOf("TestAddedQueue", row.selector), row.types);
  }
  Ref<> queue = newInstance("TestAddedQueue");
  Ref<> track = newInstance("NSObject");
  msgSend<void>(queue, "fetchOndeck"_sel);
  EXPECT_EQ(gAdded, 1);
  EXPECT_EQ(msgSend<Ref<>>(queue, "serializeTrack:image:"_sel, track, nil).get(), track.get());
}

using OwnQueue = Host<"TestOwnQueue">;

TEST(AddedMethods, LeaveAMethodTheClassAlreadyHasInPlace) {
  // The class has its own fetchOndeck before the step runs, so the step meets a selector that is
  // already taken.
  ClassBuilder("TestOwnQueue", "NSObject").method<&appOwnFetch>("fetchOndeck", "v@:").build();
  installSteps({OwnQueue::method<"fetchOndeck", addedFetch>("v@:")});
  // The test before may have left a count in the same process, so this one starts from zero.
  gAdded = 0;
  msgSend<void>(newInstance("TestOwnQueue"), "fetchOndeck"_sel);
  EXPECT_EQ(gOwn, 1);
  EXPECT_EQ(gAdded, 0);
}

// ---------------------------------------------------------------------------
// Object properties

using Home = Host<"TestPropertyHome">;

// A home class with two added object properties, made once per process.
Ref<> newHome() {
  // Several tests call this function, but a class name can be registered only once. The static
  // runs the build and the installation on the first call and skips them afterwards.
  static const bool installed = [] {
    ClassBuilder("TestPropertyHome", "NSObject").build();
    installSteps({
        Home::property<"lastSentTrack", "setLastSentTrack:">(),
        Home::property<"imageLoader", "setImageLoader:">(),
    });
    return true;
  }();
  EXPECT_TRUE(installed);
  return newInstance("TestPropertyHome");
}

TEST(AnObjectProperty, HoldsItsValueAsAnAssociatedObjectKeyedByItsGetter) {
  Ref<> home = newHome();
  // One property adds two methods: a getter that returns an object and takes nothing, and a setter
  // that returns nothing and takes an object.
  struct Row {
    const char* selector;
    const char* types;
  };
  const Row kCases[] = {
      {"lastSentTrack", "@@:"},
      {"setLastSentTrack:", "v@:@"},
      {"imageLoader", "@@:"},
      {"setImageLoader:", "v@:@"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.selector);
    ASSERT_NE(typesOf("TestPropertyHome", row.selector), nullptr);
    EXPECT_STREQ(typesOf("TestPropertyHome", row.selector), row.types);
  }

  EXPECT_EQ(msgSend<Ref<>>(home, "lastSentTrack"_sel).get(), nullptr) << "nil when never set";

  // Two different objects, so a property that read the other one's value would be noticed.
  Ref<> track = newInstance("NSObject");
  Ref<> loader = newInstance("NSObject");
  msgSend<void>(home, "setLastSentTrack:"_sel, track);
  msgSend<void>(home, "setImageLoader:"_sel, loader);
  EXPECT_EQ(msgSend<Ref<>>(home, "lastSentTrack"_sel).get(), track.get());
  EXPECT_EQ(msgSend<Ref<>>(home, "imageLoader"_sel).get(), loader.get());

  // The key is the address of the getter's own implementation.
  IMP getter =
      class_getMethodImplementation(objc_getClass("TestPropertyHome"), "lastSentTrack"_sel);
  // Reads the association directly, past the getter. Getters with addresses of their own are what
  // keep the two properties of one object apart.
  EXPECT_EQ(objc_getAssociatedObject(home, reinterpret_cast<const void*>(getter)), track.get());

  msgSend<void>(home, "setLastSentTrack:"_sel, nil);
  EXPECT_EQ(msgSend<Ref<>>(home, "lastSentTrack"_sel).get(), nullptr) << "nil removes the value";
  EXPECT_EQ(msgSend<Ref<>>(home, "imageLoader"_sel).get(), loader.get()) << "the other stays";
}

TEST(AnObjectProperty, RetainsItsValueForTheLifeOfItsInstance) {
  Ref<> home = newHome();
  Ref<> track = newInstance("NSObject");
  Weak<> watch(track);
  msgSend<void>(home, "setLastSentTrack:"_sel, track);
  // Drops the test's own reference, so that from here on only the property can be keeping the
  // object alive.
  track = nullptr;
  EXPECT_NE(watch.lock().get(), nullptr) << "kept alive by the property";
  home = nullptr;
  EXPECT_EQ(watch.lock().get(), nullptr) << "released with its instance";
}

TEST(AnObjectProperty, KeepsOneValuePerInstance) {
  // Both homes are of one class and so share the getter and its key. The values must be kept apart
  // by the instance they belong to.
  Ref<> first = newHome();
  Ref<> second = newHome();
  Ref<> track = newInstance("NSObject");
  msgSend<void>(first, "setLastSentTrack:"_sel, track);
  EXPECT_EQ(msgSend<Ref<>>(second, "lastSentTrack"_sel).get(), nullptr);
}

// ---------------------------------------------------------------------------
// Cached class slots

TEST(AClassSlot, LooksAgainWhileTheClassIsAbsentAndKeepsItOnceFound) {
  ClassSlot slot{"TestLateClass"};
  // Asked twice while the class is absent: a slot that remembered the first miss would not find
  // the class once it is registered below.
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(slot.get(), nullptr);
  Class late = ClassBuilder("TestLateClass", "NSObject").build();
  EXPECT_EQ(slot.get(), late) << "registered after the first lookups";
  EXPECT_EQ(slot.get(), late);
}

// ---------------------------------------------------------------------------
// Completions

TEST(ACompletion, RunsItsBodyWithTheHomeObjectWhileItIsAlive) {
  Ref<> home = newInstance("NSObject");
  Ref<> track = newInstance("NSObject");
  id seenHome = nil;
  id seenImage = nil;
  // The block takes one argument and the body two, because the home object is put in front of the
  // block's own. The track is captured by copy, while the variables that record what was seen are
  // captured by reference.
  Ref<Block> done = completion<void(id)>(home, [&, track](id h, id image) {
    seenHome = h;
    seenImage = image;
  });
  Ref<> image = newInstance("NSObject");
  callBlock<void>(done, image);
  EXPECT_EQ(seenHome, home.get());
  EXPECT_EQ(seenImage, image.get());
}

TEST(ACompletion, DoesNotKeepItsHomeObjectAlive) {
  Ref<> home = newInstance("NSObject");
  Weak<> watch(home);
  // The body receives the home object as a parameter. If it captured a strong reference to it
  // instead, the block would keep it alive and the check below would fail.
  Ref<Block> done = completion<void()>(home, [](id) {});
  home = nullptr;
  EXPECT_EQ(watch.lock().get(), nullptr);
}

TEST(ACompletion, DoesNothingOnceItsHomeObjectIsGone) {
  int runs = 0;
  Ref<> track = newInstance("NSObject");
  Weak<> trackWatch(track);
  Ref<Block> done;
  {
    Ref<> home = newInstance("NSObject");
    // The home object dies at the end of this scope, while the block lives on in the variable
    // outside it.
    done = completion<void(id)>(home, [&runs, track](id, id) { ++runs; });
  }
  // The block's captured copy is now the one reference left to the track.
  track = nullptr;
  EXPECT_NE(trackWatch.lock().get(), nullptr) << "the block owns what it needs to finish";
  // The app's loader calls back later, on a thread of its own.
  std::thread loader([done] { callBlock<void>(done, nil); });
  // After the join the thread's copy of the block is gone and runs can be read without a lock.
  // That leaves done as the block's last owner for the release below.
  loader.join();
  EXPECT_EQ(runs, 0);
  done = nullptr;
  EXPECT_EQ(trackWatch.lock().get(), nullptr) << "released with the block";
}

}  // namespace

// ---------------------------------------------------------------------------
// Instance variables read by name

struct ViewModelState : objc_object {
  Ref<> _player;         // an object variable
  // The value is not zero, so a test can see that a refused write left it as it was.
  long long _count = 5;  // a scalar variable of the same object
};

TEST(AnObjectIvar, IsReadByNameAndIsNilWhereThereIsNoObjectVariable) {
  Class base = ClassBuilder("TestIvarViewModel", "NSObject")
                   .storage<ViewModelState>()
                   .ivar("_player", &ViewModelState::_player)
                   .ivar("_count", &ViewModelState::_count)
                   .build();
  // Declares no variables of its own, so a lookup of _player has to go up to the superclass to
  // find one.
  ClassBuilder("TestIvarSubModel", base).storage<ViewModelState>().build();
  Ref<> player = newInstance("NSObject");
  Ref<> model = newInstance("TestIvarViewModel");
  Ref<> sub = newInstance("TestIvarSubModel");
  // Written through the struct and not with setObjectIvar, so this test depends on the reading
  // side alone.
  reinterpret_cast<ViewModelState*>(model.get())->_player = player;
  reinterpret_cast<ViewModelState*>(sub.get())->_player = player;
  Ref<> plain = newInstance("NSObject");

  struct Row {
    const char* name;
    id object;
    const char* ivar;
    id expected;
  };
  // The scalar row guards against reading a number as a pointer: _count holds 5, which is not the
  // address of an object, so the declared type must be checked before the value is used.
  const Row kCases[] = {
      {"an object variable", model, "_player", player},
      {"a variable of the superclass", sub, "_player", player},
      {"a scalar variable is not read as an object", model, "_count", nil},
      {"a class without the variable", plain, "_player", nil},
      {"a nil object", nil, "_player", nil},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(adapters::objectIvar(row.object, row.ivar).get(), row.expected);
  }
}

namespace {

TEST(AnObjectIvar, IsWrittenByNameReleasingTheOldValueAndRetainingTheNew) {
  Class cls = ClassBuilder("TestIvarWriteModel", "NSObject")
                  .storage<ViewModelState>()
                  .ivar("_player", &ViewModelState::_player)
                  .ivar("_count", &ViewModelState::_count)
                  .build();
  Ref<> model = msgSend<Ref<>>(cls, "new"_sel);
  Ref<> first = newInstance("NSObject");
  Weak<> firstWatch(first);
  ASSERT_TRUE(adapters::setObjectIvar(model, "_player", first));
  // With the test's reference gone, the object lives only if the variable retained it.
  first = nullptr;
  EXPECT_NE(firstWatch.lock().get(), nullptr) << "retained by the variable";

  Ref<> second = newInstance("NSObject");
  ASSERT_TRUE(adapters::setObjectIvar(model, "_player", second));
  EXPECT_EQ(firstWatch.lock().get(), nullptr) << "the old value released";
  EXPECT_EQ(adapters::objectIvar(model, "_player").get(), second.get());
  // The old and the new value are the same object here, so the release of one and the retain of
  // the other must leave it in place and readable.
  ASSERT_TRUE(adapters::setObjectIvar(model, "_player", second)) << "storing the value it holds";
  EXPECT_EQ(adapters::objectIvar(model, "_player").get(), second.get());

  EXPECT_FALSE(adapters::setObjectIvar(model, "_count", second)) << "not an object variable";
  // The refused write must not have put the pointer's bits over the number.
  EXPECT_EQ(reinterpret_cast<ViewModelState*>(model.get())->_count, 5);
  // With no object to write to, the result is false, as it is for a variable of the wrong type.
  EXPECT_FALSE(adapters::setObjectIvar(nil, "_player", second));
}

}  // namespace
