/*
 * Supplies the table the frame walks; the core module stands first, so its streams are ready
 * before the other start-up steps and close last.
 */
#include "support/startup/standard_modules.h"

#include "support/failures/failures.h"

namespace tenreals {

namespace {
constexpr ModuleEntry kStandardEntries[] = {
    {CoreStartup, CoreShutdown},
    {UtilitiesStartup, UtilitiesShutdown},
    {nullptr, ProgramModuleShutdown},
};
constexpr ModuleTable kStandardTable{
    kStandardEntries, static_cast<int>(sizeof kStandardEntries / sizeof kStandardEntries[0])};
}  // namespace

const ModuleTable& StandardModuleTable() {
  return kStandardTable;
}

}  // namespace tenreals
