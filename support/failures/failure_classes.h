// The failure objects: the class tree rooted at TObject and Exception.
//
// Every class reports its own name exactly as spelled here; the failure report prints it. An
// Exception carries its message in a fixed buffer, an EInOutError the I/O error code it was made
// from, an EExternal (and every class below it) the platform fault record it was made from.
//
// Failure objects never come from the heap: NewFailure places them in a small fixed arena, so
// that the report path allocates nothing even when memory is exhausted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "support/platform/platform.h"

namespace tenreals {

inline constexpr std::size_t kFailureMessageSize = 1024;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  virtual const char* ClassName() const { return "TObject"; }
};

class Exception : public TObject {
 public:
  // The message is cut to kFailureMessageSize - 1 characters.
  explicit Exception(std::string_view message);

  const char* ClassName() const override { return "Exception"; }
  std::string_view Message() const { return {message_, length_}; }

 private:
  char message_[kFailureMessageSize];
  std::size_t length_;
};

#define TENREALS_FAILURE_CLASS(Name, Parent)                 \
  class Name : public Parent {                               \
   public:                                                   \
    using Parent::Parent;                                    \
    const char* ClassName() const override { return #Name; } \
  }

TENREALS_FAILURE_CLASS(EHeapException, Exception);
TENREALS_FAILURE_CLASS(EOutOfMemory, EHeapException);
TENREALS_FAILURE_CLASS(EInvalidPointer, EHeapException);

class EInOutError : public Exception {
 public:
  EInOutError(std::string_view message, std::int32_t error_code)
      : Exception(message), error_code_(error_code) {}

  const char* ClassName() const override { return "EInOutError"; }
  std::int32_t ErrorCode() const { return error_code_; }

 private:
  std::int32_t error_code_;
};

class EExternal : public Exception {
 public:
  using Exception::Exception;

  const char* ClassName() const override { return "EExternal"; }

  // The platform fault this failure was made from, if any.
  bool HasFaultRecord() const { return has_fault_; }
  const platform::FaultRecord& FaultRecord() const { return fault_; }
  void KeepFaultRecord(const platform::FaultRecord& fault) {
    fault_ = fault;
    has_fault_ = true;
  }

 private:
  platform::FaultRecord fault_{};
  bool has_fault_ = false;
};

TENREALS_FAILURE_CLASS(EExternalException, EExternal);
TENREALS_FAILURE_CLASS(EIntError, EExternal);
TENREALS_FAILURE_CLASS(EDivByZero, EIntError);
TENREALS_FAILURE_CLASS(ERangeError, EIntError);
TENREALS_FAILURE_CLASS(EIntOverflow, EIntError);
TENREALS_FAILURE_CLASS(EMathError, EExternal);
TENREALS_FAILURE_CLASS(EInvalidOp, EMathError);
TENREALS_FAILURE_CLASS(EZeroDivide, EMathError);
TENREALS_FAILURE_CLASS(EOverflow, EMathError);
TENREALS_FAILURE_CLASS(EUnderflow, EMathError);
TENREALS_FAILURE_CLASS(EAccessViolation, EExternal);
TENREALS_FAILURE_CLASS(EPrivilege, EExternal);
TENREALS_FAILURE_CLASS(EStackOverflow, EExternal);
TENREALS_FAILURE_CLASS(EControlC, EExternal);
TENREALS_FAILURE_CLASS(EInvalidCast, Exception);
TENREALS_FAILURE_CLASS(EConvertError, Exception);
TENREALS_FAILURE_CLASS(EVariantError, Exception);
TENREALS_FAILURE_CLASS(EAssertionFailed, Exception);
TENREALS_FAILURE_CLASS(EAbstractError, Exception);
TENREALS_FAILURE_CLASS(EIntfCastError, Exception);
TENREALS_FAILURE_CLASS(ESafecallException, Exception);

#undef TENREALS_FAILURE_CLASS

// --- the failure arena ---

// How many failure objects can exist at once (besides the two ready-made ones). A failure made
// while another is being handled takes a second slot; when every slot is taken, the oldest
// failure is destroyed and its slot reused.
inline constexpr std::size_t kFailureSlotCount = 8;
// Every failure class fits in one slot.
inline constexpr std::size_t kFailureSlotSize = sizeof(EExternal) + 64;

namespace failure_arena {
// A slot for a new object, its previous occupant (if any) destroyed.
void* AcquireSlot();
// Records the object now living in the slot that AcquireSlot gave.
void BindSlot(void* slot, TObject* object);
}  // namespace failure_arena

// Makes a failure object of class T in the arena.
template <class T, class... Args>
T* NewFailure(Args&&... args) {
  static_assert(sizeof(T) <= kFailureSlotSize, "a failure class does not fit in its slot");
  static_assert(alignof(T) <= alignof(std::max_align_t), "a failure class is over-aligned");
  void* slot = failure_arena::AcquireSlot();
  T* object = ::new (slot) T(std::forward<Args>(args)...);
  failure_arena::BindSlot(slot, object);
  return object;
}

// Destroys a failure object of the arena and frees its slot. The ready-made failures and
// objects from elsewhere are left alone.
void ReleaseFailure(TObject* failure);

// How many arena slots hold a failure now.
std::size_t LiveFailureCount();

}  // namespace tenreals
