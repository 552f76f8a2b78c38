// The class tree of the failure objects and the fixed arena they live in.
#include "support/failures/failure_classes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tenreals {
namespace {

// Each row pairs a way to make an object with the five dynamic_cast results expected of it. The
// flags are cumulative: a class deeper in the tree sets the flag of each listed ancestor, so
// EDivByZero has exception, external and int_error true.
struct ClassCase {
  // A function rather than a ready object, so nothing is created in the arena until the test body
  // calls it.
  TObject* (*make)();
  const char* name;
  // Where the class lies in the tree.
  bool exception, heap, external, int_error, math_error;
};

// Gives the classes that are built from a message alone one common signature, so that Make<T> can
// be stored in ClassCase::make.
template <class T>
TObject* Make() {
  return NewFailure<T>("m");
}

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(FailureClassTest, ReportsItsNameAndLiesUnderItsParent) {
  const ClassCase& c = GetParam();
  // Held as the root type, so ClassName() must dispatch virtually and each cast below has to
  // search downwards from TObject.
  TObject* object = c.make();
  EXPECT_STREQ(object->ClassName(), c.name);
  EXPECT_EQ(dynamic_cast<Exception*>(object) != nullptr, c.exception) << c.name;
  EXPECT_EQ(dynamic_cast<EHeapException*>(object) != nullptr, c.heap) << c.name;
  EXPECT_EQ(dynamic_cast<EExternal*>(object) != nullptr, c.external) << c.name;
  EXPECT_EQ(dynamic_cast<EIntError*>(object) != nullptr, c.int_error) << c.name;
  EXPECT_EQ(dynamic_cast<EMathError*>(object) != nullptr, c.math_error) << c.name;
  // The checks above are EXPECT, not ASSERT, so a mismatch still reaches this release and the slot
  // is given back.
  ReleaseFailure(object);
}

// EInOutError takes an error code besides the message, so Make<T> does not fit it.
TObject* MakeInOut() {
  return NewFailure<EInOutError>("m", 5);
}

// Similar names can lie on different branches: EIntOverflow belongs under EIntError, EOverflow
// under EMathError. In every row, int or math implies ext, and heap excludes it.
INSTANTIATE_TEST_SUITE_P(
    Tree, FailureClassTest,
    ::testing::Values(
        // name                             exc    heap   ext    int    math
        ClassCase{Make<Exception>, "Exception", true, false, false, false, false},
        ClassCase{Make<EHeapException>, "EHeapException", true, true, false, false, false},
        ClassCase{Make<EOutOfMemory>, "EOutOfMemory", true, true, false, false, false},
        ClassCase{Make<EInvalidPointer>, "EInvalidPointer", true, true, false, false, false},
        ClassCase{MakeInOut, "EInOutError", true, false, false, false, false},
        ClassCase{Make<EExternal>, "EExternal", true, false, true, false, false},
        ClassCase{Make<EExternalException>, "EExternalException", true, false, true, false, false},
        ClassCase{Make<EIntError>, "EIntError", true, false, true, true, false},
        ClassCase{Make<EDivByZero>, "EDivByZero", true, false, true, true, false},
        ClassCase{Make<ERangeError>, "ERangeError", true, false, true, true, false},
        ClassCase{Make<EIntOverflow>, "EIntOverflow", true, false, true, true, false},
        ClassCase{Make<EMathError>, "EMathError", true, false, true, false, true},
        ClassCase{Make<EInvalidOp>, "EInvalidOp", true, false, true, false, true},
        ClassCase{Make<EZeroDivide>, "EZeroDivide", true, false, true, false, true},
        ClassCase{Make<EOverflow>, "EOverflow", true, false, true, false, true},
        ClassCase{Make<EUnderflow>, "EUnderflow", true, false, true, false, true},
        ClassCase{Make<EAccessViolation>, "EAccessViolation", true, false, true, false, false},
        ClassCase{Make<EPrivilege>, "EPrivilege", true, false, true, false, false},
        ClassCase{Make<EStackOverflow>, "EStackOverflow", true, false, true, false, false},
        ClassCase{Make<EControlC>, "EControlC", true, false, true, false, false},
        ClassCase{Make<EInvalidCast>, "EInvalidCast", true, false, false, false, false},
        ClassCase{Make<EConvertError>, "EConvertError", true, false, false, false, false},
        ClassCase{Make<EVariantError>, "EVariantError", true, false, false, false, false},
        ClassCase{Make<EAssertionFailed>, "EAssertionFailed", true, false, false, false, false},
        ClassCase{Make<EAbstractError>, "EAbstractError", true, false, false, false, false},
        ClassCase{Make<EIntfCastError>, "EIntfCastError", true, false, false, false, false},
        ClassCase{Make<ESafecallException>, "ESafecallException", true, false, false, false,
                  false}),
    [](const ::testing::TestParamInfo<ClassCase>& param_info) {
      // GoogleTest needs test names that are unique and made of letters, digits or underscores, so
      // a class may have only one row here.
      return std::string(param_info.param.name);
    });

TEST(FailureObjects, PlainObjectIsNoException) {
  TObject object;
  const TObject* as_base = &object;
  EXPECT_STREQ(as_base->ClassName(), "TObject");
  EXPECT_EQ(dynamic_cast<const Exception*>(as_base), nullptr);
}

TEST(FailureObjects, KeepMessageCodeAndFaultRecord) {
  auto* io = NewFailure<EInOutError>("File access denied", -7);
  EXPECT_EQ(io->Message(), "File access denied");
  EXPECT_EQ(io->ErrorCode(), -7);

  auto* external = NewFailure<EAccessViolation>("");
  EXPECT_EQ(external->Message(), "");
  // A new object has no fault record, even for an external class; it gets one only through
  // KeepFaultRecord.
  EXPECT_FALSE(external->HasFaultRecord());
  platform::FaultRecord fault;
  fault.code = platform::kStatusAccessViolation;
  fault.position = 0x1234;
  fault.parameter_count = 2;
  fault.parameters[0] = 1;
  fault.parameters[1] = 0x99;
  external->KeepFaultRecord(fault);
  ASSERT_TRUE(external->HasFaultRecord());
  EXPECT_EQ(external->FaultRecord().code, platform::kStatusAccessViolation);
  EXPECT_EQ(external->FaultRecord().position, 0x1234u);
  EXPECT_EQ(external->FaultRecord().parameters[1], 0x99u);
  ReleaseFailure(io);
  ReleaseFailure(external);
}

// The 5000 characters exceed what a failure object holds; the first 1023 are kept and the rest is
// dropped without an error.
TEST(FailureObjects, LongMessageIsCutTo1023) {
  const std::string text(5000, 'q');
  auto* failure = NewFailure<Exception>(text);
  EXPECT_EQ(failure->Message(), std::string(1023, 'q'));
  ReleaseFailure(failure);
}

// Counts its destructions, to show when the arena ends an object's life.
int g_destroyed = 0;
class CountedFailure : public Exception {
 public:
  using Exception::Exception;
  // Being virtual, this also runs when the object is destroyed through a base pointer.
  ~CountedFailure() override { ++g_destroyed; }
};

TEST(FailureArena, ReusesFreedSlotsAndRecyclesTheOldestWhenFull) {
  // Start from an empty arena.
  TObject* made[kFailureSlotCount];
  // Making as many objects as there are slots also displaces leftovers: with two slots taken, the
  // first objects use up the free ones and the last two recycle the leftovers. Releasing them all
  // then empties the arena.
  for (auto& slot : made) slot = NewFailure<Exception>("fill");
  for (auto* object : made) ReleaseFailure(object);
  ASSERT_EQ(LiveFailureCount(), 0u);

  g_destroyed = 0;
  CountedFailure* objects[kFailureSlotCount];
  for (std::size_t i = 0; i < kFailureSlotCount; ++i) {
    // The index serves as the message, so later checks can tell which object still occupies a
    // slot.
    objects[i] = NewFailure<CountedFailure>(std::to_string(i));
  }
  EXPECT_EQ(LiveFailureCount(), kFailureSlotCount);
  EXPECT_EQ(g_destroyed, 0);

  // A freed slot is taken before any live object is recycled.
  ReleaseFailure(objects[3]);
  EXPECT_EQ(g_destroyed, 1);
  auto* again = NewFailure<CountedFailure>("again");
  // Slot 3 is the only free one, so the address must match. objects[3] has ended by now and only
  // its address is compared.
  EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(objects[3]));
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(objects[0]->Message(), "0");

  // Full: the oldest (objects[0]) gives way, the others stay intact.
  auto* recycled = NewFailure<CountedFailure>("recycled");
  // Recycling runs the old object's destructor, which raises the count from 1 to 2. From here on,
  // objects[0] points to the slot that recycled occupies.
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(static_cast<void*>(recycled), static_cast<void*>(objects[0]));
  EXPECT_EQ(recycled->Message(), "recycled");
  EXPECT_EQ(objects[1]->Message(), "1");
  EXPECT_EQ(again->Message(), "again");
  EXPECT_EQ(LiveFailureCount(), kFailureSlotCount);

  // Releasing something that is not in the arena does nothing.
  Exception outside("outside");
  // This object lives on the stack and is destroyed at the end of the scope, so the arena must not
  // end its life here.
  ReleaseFailure(&outside);
  ReleaseFailure(nullptr);
  EXPECT_EQ(LiveFailureCount(), kFailureSlotCount);
  EXPECT_EQ(g_destroyed, 2);

  // Slots 0 and 3 now belong to recycled and again, which are released through their own pointers
  // below.
  for (std::size_t i = 1; i < kFailureSlotCount; ++i) {
    if (i != 3) ReleaseFailure(objects[i]);
  }
  ReleaseFailure(again);
  ReleaseFailure(recycled);
  EXPECT_EQ(LiveFailureCount(), 0u);
  // In total kFailureSlotCount + 2 counted objects were made: the initial fill, again and
  // recycled. Two ended earlier and the remaining kFailureSlotCount end here, so each is destroyed
  // exactly once.
  EXPECT_EQ(g_destroyed, 2 + static_cast<int>(kFailureSlotCount));
}

}  // namespace
}  // namespace tenreals
