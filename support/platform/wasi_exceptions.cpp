// The C++ exception run time of the WebAssembly build (-fwasm-exceptions).
//
// The C++ ABI library that the system ships for wasm32 is built without exceptions: it has no
// __cxa_throw and no personality routine, and its exception_ptr support answers "none". This file
// gives the program what the compiler's code calls. A throw becomes the WebAssembly `throw` of
// the C++ tag with the address of the exception's unwind header; every catch block that names a
// type asks the personality routine below, through _Unwind_CallPersonality, whether one of its
// clauses takes the exception, and the compiled code compares the selector it leaves. There is
// one phase only: the frames between the throw and its handler run their clean-ups as the
// exception passes, and an exception that nothing catches leaves the module (the program's entry,
// wasi_platform.cpp, catches everything and hands it to the terminate handler).
//
// The programs have one thread: the caught-exception stack is a plain global.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

namespace __cxxabiv1 {
// The type-information classes of the ABI library: the one virtual call used here, can_catch,
// tells whether a catch clause of one type takes a thrown object of another and adjusts the
// object's address to the clause's type (a base class, a pointer's target).
class __shim_type_info : public std::type_info {
 public:
  ~__shim_type_info() override;
  virtual void noop1() const;
  virtual void noop2() const;
  virtual bool can_catch(const __shim_type_info* thrown_type, void*& adjusted) const = 0;
};
}  // namespace __cxxabiv1

namespace tenreals::platform::wasi_eh {

namespace {

// The header of the unwinder, as the compiled code and the personality routine see it.
struct UnwindException {
  std::uint64_t exception_class;
  void (*exception_cleanup)(int reason, UnwindException* exception);
  std::uintptr_t private_1;
  std::uintptr_t private_2;
};

// What lies before every thrown object (a primary exception), and what a rethrow of an
// exception_ptr throws instead (a dependent exception, with no object of its own). The header
// is as large as a multiple of the largest alignment, so that the object after it is aligned.
struct alignas(16) ExceptionHeader {
  ExceptionHeader* primary;  // itself for a primary exception
  const std::type_info* type;
  // A WebAssembly destructor gives back its argument.
  void* (*destructor)(void*);
  ExceptionHeader* next_caught;
  // Active handlers; negative while a rethrow of the exception is on its way.
  int handler_count;
  int reference_count;  // primary only: the exception_ptrs and the throw itself
  void* adjusted;       // the object's address as the matching clause takes it
  UnwindException unwind;
};

constexpr std::uint64_t kOurClass = 0x434C4E47432B2B00ull;           // "CLNGC++\0"
constexpr std::uint64_t kOurDependentClass = 0x434C4E47432B2B01ull;  // "CLNGC++\1"

ExceptionHeader* g_caught = nullptr;  // the stack of caught exceptions, innermost first
unsigned g_uncaught = 0;              // thrown and not caught yet

ExceptionHeader* HeaderOfObject(void* object) {
  return static_cast<ExceptionHeader*>(object) - 1;
}
void* ObjectOf(ExceptionHeader* header) {
  return header->primary + 1;
}
ExceptionHeader* HeaderOfUnwind(void* unwind) {
  return reinterpret_cast<ExceptionHeader*>(static_cast<char*>(unwind) -
                                            offsetof(ExceptionHeader, unwind));
}

void ReleasePrimary(ExceptionHeader* primary) {
  if (--primary->reference_count != 0) return;
  if (primary->destructor != nullptr) primary->destructor(ObjectOf(primary));
  std::free(primary);
}

// The header is zeroed: a fresh exception has no handlers and no references yet.
ExceptionHeader* NewHeader(std::size_t object_size) {
  void* memory = std::malloc(sizeof(ExceptionHeader) + object_size);
  if (memory == nullptr) std::terminate();
  std::memset(memory, 0, sizeof(ExceptionHeader));
  return static_cast<ExceptionHeader*>(memory);
}

[[noreturn]] void Throw(ExceptionHeader* header) {
  ++g_uncaught;
  __builtin_wasm_throw(0, &header->unwind);
}

// --- the LSDA, as the compiler writes it for WebAssembly ---
constexpr std::uint8_t kOmit = 0xFF;
constexpr std::uint8_t kAbsolutePointer = 0x00;
constexpr std::uint8_t kUdata4 = 0x03;
constexpr std::uint8_t kSdata4 = 0x0B;

// A LEB128 number's bits, seven a byte from the lowest; `shift` is left at their count and
// `last` at the final byte, whose bit 6 is the sign of a signed one.
std::uintptr_t ReadLeb128Bits(const std::uint8_t*& p, unsigned& shift, std::uint8_t& last) {
  std::uintptr_t value = 0;
  shift = 0;
  do {
    last = *p++;
    value |= static_cast<std::uintptr_t>(last & 0x7F) << shift;
    shift += 7;
  } while ((last & 0x80) != 0);
  return value;
}

std::uintptr_t ReadUleb128(const std::uint8_t*& p) {
  unsigned shift;
  std::uint8_t last;
  return ReadLeb128Bits(p, shift, last);
}

std::intptr_t ReadSleb128(const std::uint8_t*& p) {
  unsigned shift;
  std::uint8_t last;
  std::uintptr_t value = ReadLeb128Bits(p, shift, last);
  if ((last & 0x40) != 0 && shift < sizeof(std::uintptr_t) * 8)
    value |= ~static_cast<std::uintptr_t>(0) << shift;
  return static_cast<std::intptr_t>(value);
}

// A pointer in one of the encodings a 32-bit WebAssembly module uses: absolute, 4 bytes.
std::uintptr_t ReadEncoded(const std::uint8_t*& p, std::uint8_t encoding) {
  if (encoding == kOmit) return 0;
  if ((encoding & 0x0F) != kAbsolutePointer && (encoding & 0x0F) != kUdata4 &&
      (encoding & 0x0F) != kSdata4) {
    std::abort();  // not written for this target
  }
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

}  // namespace

// What a catch block of the compiled code fills in before it asks the personality routine, and
// the selector the routine gives back (0: no clause of this block takes the exception).
struct LandingPadContext {
  std::uintptr_t lpad_index;
  std::uintptr_t lsda;
  std::uintptr_t selector;
};

// The selector of the clause of `lsda`'s landing pad `pad_index` that takes an exception of
// `thrown_type` (null: a foreign exception, which only catch (...) takes) and the object's
// address as that clause takes it; 0 when none does. A clean-up alone takes nothing.
std::intptr_t MatchingClause(const std::uint8_t* lsda, std::uintptr_t pad_index,
                             const std::type_info* thrown_type, void*& adjusted) {
  if (lsda == nullptr) return 0;
  const std::uint8_t* p = lsda;
  const std::uint8_t start_encoding = *p++;
  ReadEncoded(p, start_encoding);
  const std::uint8_t type_encoding = *p++;
  const std::uint8_t* types_end = nullptr;
  if (type_encoding != kOmit) {
    const std::uintptr_t offset = ReadUleb128(p);
    types_end = p + offset;
  }
  ++p;  // the call-site encoding: the entries are ULEB128 numbers here
  const std::uintptr_t table_length = ReadUleb128(p);
  const std::uint8_t* const table_end = p + table_length;
  const std::uint8_t* const actions = table_end;
  // One entry per landing pad, in the order of their indices: the pad and its first action.
  for (std::uintptr_t index = 0; p < table_end; ++index) {
    ReadUleb128(p);
    const std::uintptr_t action = ReadUleb128(p);
    if (index != pad_index) continue;
    if (action == 0) return 0;
    const std::uint8_t* record = actions + action - 1;
    for (;;) {
      const std::intptr_t filter = ReadSleb128(record);
      if (filter > 0 && types_end != nullptr) {
        const std::uint8_t* entry =
            types_end - static_cast<std::uintptr_t>(filter) * sizeof(std::uint32_t);
        const auto* catch_type = reinterpret_cast<const __cxxabiv1::__shim_type_info*>(
            ReadEncoded(entry, type_encoding));
        if (catch_type == nullptr) return filter;  // catch (...)
        if (thrown_type != nullptr) {
          void* candidate = adjusted;
          if (catch_type->can_catch(static_cast<const __cxxabiv1::__shim_type_info*>(thrown_type),
                                    candidate)) {
            adjusted = candidate;
            return filter;
          }
        }
      }
      // 0: a clean-up; negative: a dynamic exception list, which C++20 code has none of.
      const std::uint8_t* here = record;
      const std::intptr_t next = ReadSleb128(record);
      if (next == 0) return 0;
      record = here + next;
    }
  }
  return 0;
}

}  // namespace tenreals::platform::wasi_eh

using tenreals::platform::wasi_eh::ExceptionHeader;
using tenreals::platform::wasi_eh::LandingPadContext;
namespace eh = tenreals::platform::wasi_eh;

extern "C" {

LandingPadContext __wasm_lpad_context;

enum : int { kUrcHandlerFound = 6, kUrcContinueUnwind = 8 };

int __gxx_personality_wasm0(int, int, std::uint64_t exception_class, void* unwind,
                            LandingPadContext* context) {
  ExceptionHeader* header = eh::HeaderOfUnwind(unwind);
  const bool ours = exception_class == eh::kOurClass || exception_class == eh::kOurDependentClass;
  void* adjusted = ours ? eh::ObjectOf(header) : nullptr;
  const std::type_info* type = ours ? header->primary->type : nullptr;
  const std::intptr_t selector = eh::MatchingClause(
      reinterpret_cast<const std::uint8_t*>(context->lsda), context->lpad_index, type, adjusted);
  context->selector = static_cast<std::uintptr_t>(selector);
  if (selector == 0) return kUrcContinueUnwind;
  if (ours) header->adjusted = adjusted;
  return kUrcHandlerFound;
}

int _Unwind_CallPersonality(void* unwind) {
  auto* exception = static_cast<eh::UnwindException*>(unwind);
  __wasm_lpad_context.selector = 0;
  return __gxx_personality_wasm0(1, 1, exception->exception_class, unwind, &__wasm_lpad_context);
}

void* __cxa_allocate_exception(std::size_t size) noexcept {
  ExceptionHeader* header = eh::NewHeader(size);
  return header + 1;
}

void __cxa_free_exception(void* object) noexcept {
  std::free(eh::HeaderOfObject(object));
}

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void* (*destructor)(void*)) {
  ExceptionHeader* header = eh::HeaderOfObject(object);
  header->primary = header;
  header->type = type;
  header->destructor = destructor;
  header->reference_count = 1;
  header->unwind.exception_class = eh::kOurClass;
  eh::Throw(header);
}

void* __cxa_get_exception_ptr(void* unwind) noexcept {
  return eh::HeaderOfUnwind(unwind)->adjusted;
}

void* __cxa_begin_catch(void* unwind) noexcept {
  ExceptionHeader* header = eh::HeaderOfUnwind(unwind);
  const std::uint64_t exception_class = header->unwind.exception_class;
  if (exception_class != eh::kOurClass && exception_class != eh::kOurDependentClass) {
    // Nothing but this file throws C++ exceptions here.
    std::terminate();
  }
  // A rethrown exception caught again: its count turns positive again.
  header->handler_count =
      header->handler_count < 0 ? -header->handler_count + 1 : header->handler_count + 1;
  if (eh::g_caught != header) {
    header->next_caught = eh::g_caught;
    eh::g_caught = header;
  }
  --eh::g_uncaught;
  return header->adjusted;
}

void __cxa_end_catch() {
  ExceptionHeader* header = eh::g_caught;
  if (header == nullptr) return;
  if (header->handler_count < 0) {
    // Rethrown: it leaves the caught stack, and lives on.
    if (++header->handler_count == 0) eh::g_caught = header->next_caught;
    return;
  }
  if (--header->handler_count == 0) {
    eh::g_caught = header->next_caught;
    ExceptionHeader* primary = header->primary;
    if (header != primary) std::free(header);
    eh::ReleasePrimary(primary);
  }
}

[[noreturn]] void __cxa_rethrow() {
  ExceptionHeader* header = eh::g_caught;
  if (header == nullptr) std::terminate();
  header->handler_count = -header->handler_count;
  eh::Throw(header);
}

// --- exception_ptr ---
void* __cxa_current_primary_exception() noexcept {
  ExceptionHeader* header = eh::g_caught;
  if (header == nullptr) return nullptr;
  ++header->primary->reference_count;
  return eh::ObjectOf(header);
}

void __cxa_increment_exception_refcount(void* object) noexcept {
  if (object != nullptr) ++eh::HeaderOfObject(object)->reference_count;
}

void __cxa_decrement_exception_refcount(void* object) noexcept {
  if (object != nullptr) eh::ReleasePrimary(eh::HeaderOfObject(object));
}

// Throws the object of an exception_ptr again, as a dependent exception that shares it.
void __cxa_rethrow_primary_exception(void* object) {
  if (object == nullptr) return;
  ExceptionHeader* primary = eh::HeaderOfObject(object);
  ExceptionHeader* dependent = eh::NewHeader(0);
  dependent->primary = primary;
  dependent->type = primary->type;
  dependent->unwind.exception_class = eh::kOurDependentClass;
  ++primary->reference_count;
  eh::Throw(dependent);
}

bool __cxa_uncaught_exception() noexcept {
  return eh::g_uncaught != 0;
}

unsigned int __cxa_uncaught_exceptions() noexcept {
  return eh::g_uncaught;
}

}  // extern "C"
