/*
 * Supplies one constant table of module steps, its length computed from the array; the second
 * entry has a null first step and only a shut-down.
 */
#include "support/frame/standard_modules.h"

namespace tenreals {

namespace {
constexpr ModuleEntry kStandardEntries[] = {
    {CoreStartup, CoreShutdown},
    {nullptr, ProgramModuleShutdown},
};
constexpr ModuleTable kStandardTable{kStandardEntries,
                                     static_cast<int>(sizeof kStandardEntries /
                                                      sizeof kStandardEntries[0])};
}  // namespace

const ModuleTable& StandardModuleTable() { return kStandardTable; }

}  // namespace tenreals
