// Bytes shown readably in test messages.
#pragma once

#include <string>

namespace tenreals::testing {

// Shows bytes readably: printable ASCII as is, others as \r, \n, \t or \xHH.
std::string Printable(const std::string& bytes);

}  // namespace tenreals::testing
