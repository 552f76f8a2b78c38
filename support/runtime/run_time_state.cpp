/*
 * Defines the one process-wide state that the header's references alias.
 */
#include "support/runtime/run_time_state.h"

namespace tenreals {

RunTimeState ProcessRunTime;

}  // namespace tenreals
