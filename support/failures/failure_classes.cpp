/*
 * Copies the message into the object's own buffer, so the caller's text need not outlive it.
 */
#include "support/failures/failure_classes.h"

#include <cstring>

namespace tenreals {

Exception::Exception(std::string_view message)
    : length_(message.size() < kFailureMessageSize ? message.size() : kFailureMessageSize - 1) {
  std::memcpy(message_, message.data(), length_);
  message_[length_] = '\0';
}

}  // namespace tenreals
