// The tables behind the failures: the kinds table, the I/O table and the texts the utilities
// start-up fetches for them. Internal to the utilities module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/failures/failure_classes.h"

namespace tenreals::failure_tables {

// One row of the kinds table (kinds 3 to 24): the class to make and its message number.
struct KindRow {
  Exception* (*make)(std::string_view message);
  std::uint16_t message;
};
inline constexpr std::uint8_t kFirstRowKind = 3;
inline constexpr std::size_t kKindRowCount = 22;
extern const KindRow kKindRows[kKindRowCount];

// One row of the I/O table: an I/O error code and its message number.
struct IoRow {
  std::int32_t code;
  std::uint16_t message;
};
inline constexpr std::size_t kIoRowCount = 7;
extern const IoRow kIoRows[kIoRowCount];

// The text of a kinds row (index 0 for kind 3) or an I/O row, as the start-up fetched it. The
// hooks that use them are filled only while the texts are held; after shut-down they are empty.
std::string_view KindRowText(std::size_t index);
std::string_view IoRowText(std::size_t index);

// The start-up's fetches of all row texts, and their release at shut-down.
void FetchTableTexts();
void ReleaseTableTexts();

}  // namespace tenreals::failure_tables
