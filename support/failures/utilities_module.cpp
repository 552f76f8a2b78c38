// The utilities module's start-up and shut-down, the fetched table texts, the ready-made
// failures and the locale facts.
#include <new>

#include "support/failures/failure_state.h"
#include "support/failures/failure_tables.h"
#include "support/failures/failures.h"
#include "support/messages/messages.h"
#include "support/runtime/run_time.h"

namespace tenreals {

namespace failure_tables {

namespace {
// Gives every class a maker of one signature, so that a table row can hold it as a plain function
// pointer.
template <class T>
Exception* Make(std::string_view message) {
  return NewFailure<T>(message);
}
}  // namespace

// Rows are found by position, kind minus 3: kind 11 reads index 8, EAccessViolation. A row added
// or moved in the middle would shift the kinds after it.
const KindRow kKindRows[kKindRowCount] = {
    {Make<EDivByZero>, 65529},          // 3
    {Make<ERangeError>, 65530},         // 4
    {Make<EIntOverflow>, 65531},        // 5
    {Make<EInvalidOp>, 65532},          // 6
    {Make<EZeroDivide>, 65533},         // 7
    {Make<EOverflow>, 65534},           // 8
    {Make<EUnderflow>, 65535},          // 9
    {Make<EInvalidCast>, 65505},        // 10
    {Make<EAccessViolation>, 65507},    // 11
    {Make<EPrivilege>, 65510},          // 12
    {Make<EControlC>, 65509},           // 13
    {Make<EStackOverflow>, 65508},      // 14
    {Make<EVariantError>, 65488},       // 15
    {Make<EVariantError>, 65489},       // 16
    {Make<EVariantError>, 65515},       // 17
    {Make<EVariantError>, 65518},       // 18
    {Make<EVariantError>, 65490},       // 19
    {Make<EVariantError>, 65519},       // 20
    {Make<EAssertionFailed>, 65492},    // 21
    {Make<EExternalException>, 65491},  // 22
    {Make<EIntfCastError>, 65493},      // 23
    {Make<ESafecallException>, 65494},  // 24
};

// Searched by code, so the order is free, but a row's index also selects its text in io_texts. A
// code without a row gets the general message with its number.
const IoRow kIoRows[kIoRowCount] = {
    {2, 65522}, {3, 65523}, {4, 65524}, {5, 65525}, {100, 65526}, {101, 65527}, {106, 65528},
};

namespace {

// Fetches the texts of a table's rows, in row order, each behind the one before.
template <class Row, std::size_t N>
void FetchRowTexts(const Row (&rows)[N], std::string_view (&texts)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    char* buffer = ProcessFailureStorage.text_store + ProcessFailures.text_store_used;
    const std::size_t length = FetchMessage(rows[i].message, buffer, kMessageBufferSize);
    texts[i] = {buffer, length};
    // The extra byte keeps the text's end: a 20-character text at offset 0 puts the next one at
    // 21.
    ProcessFailures.text_store_used += length + 1;
  }
}

}  // namespace

std::string_view KindRowText(std::size_t index) {
  return ProcessFailures.kind_texts[index];
}

std::string_view IoRowText(std::size_t index) {
  return ProcessFailures.io_texts[index];
}

// Both tables share one store and one running offset, so the I/O texts follow the kinds' texts.
// Setting the offset back first lets a repeated start-up fill the store from its beginning.
void FetchTableTexts() {
  ProcessFailures.text_store_used = 0;
  FetchRowTexts(kKindRows, ProcessFailures.kind_texts);
  FetchRowTexts(kIoRows, ProcessFailures.io_texts);
}

// The views are emptied because they point into the store, which the next fetch overwrites.
void ReleaseTableTexts() {
  for (std::string_view& text : ProcessFailures.kind_texts) text = {};
  for (std::string_view& text : ProcessFailures.io_texts) text = {};
  ProcessFailures.text_store_used = 0;
}

}  // namespace failure_tables

namespace {

void CreateReadyMadeFailures() {
  // Out of the stack, which may be small at start-up; the failures keep copies of their texts.
  static char text[kMessageBufferSize];
  // Built in storage of its own, this object takes no arena slot and is never destroyed to make
  // room for a newer failure.
  ProcessFailures.out_of_memory = ::new (ProcessFailures.out_of_memory_storage)
      EOutOfMemory(FetchMessageText(kMessageOutOfMemory, text));
  ProcessFailures.invalid_pointer = ::new (ProcessFailures.invalid_pointer_storage)
      EInvalidPointer(FetchMessageText(kMessageInvalidPointer, text));
}

// Objects built by placement new need an explicit destructor call. The null checks allow a call
// before the first start-up, and clearing the pointers keeps a second call from destroying them
// again.
void ReleaseReadyMadeFailures() {
  if (ProcessFailures.out_of_memory != nullptr) ProcessFailures.out_of_memory->~EOutOfMemory();
  if (ProcessFailures.invalid_pointer != nullptr)
    ProcessFailures.invalid_pointer->~EInvalidPointer();
  ProcessFailures.out_of_memory = nullptr;
  ProcessFailures.invalid_pointer = nullptr;
}

}  // namespace

const LocaleFacts& CurrentLocaleFacts() {
  return ProcessFailures.locale_facts;
}

EOutOfMemory* ReadyOutOfMemory() {
  return ProcessFailures.out_of_memory;
}
EInvalidPointer* ReadyInvalidPointer() {
  return ProcessFailures.invalid_pointer;
}

void UtilitiesStartup() {
  failure_tables::FetchTableTexts();
  ReleaseReadyMadeFailures();  // a second start-up in the same process makes them afresh
  CreateReadyMadeFailures();
  FailureHooks hooks;
  hooks.kind_to_failure = MakeRuntimeFailure;
  hooks.fault_to_failure = MakeFaultFailure;
  hooks.uncaught_failure = HandleUncaughtFailure;
  // Set only once the texts and the ready-made failures exist, since the hooked functions read
  // both.
  SetFailureHooks(hooks);
  // Of the user's locale settings only the double-byte facts are used afterwards.
  ProcessFailures.locale_facts = LocaleFacts{};
  platform::CurrentPlatform().GetLocaleFacts(ProcessFailures.locale_facts);
}

void UtilitiesShutdown() {
  ReleaseReadyMadeFailures();
  // The hooks go before the texts, so that no hooked call makes a failure from an emptied text. In
  // the moment before this, kinds 1 and 2 already give nullptr.
  ClearFailureHooks();
  failure_tables::ReleaseTableTexts();
  ProcessFailures.locale_facts = LocaleFacts{};
}

}  // namespace tenreals
