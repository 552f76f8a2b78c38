// The module table that both programs start up with.
#pragma once

#include "support/startup/program_frame.h"

namespace tenreals {

// core module, utilities module, program module, in start-up order.
const ModuleTable& StandardModuleTable();

}  // namespace tenreals
