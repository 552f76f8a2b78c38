#include "tests/testlib/processor_faults.h"

#if defined(__aarch64__) && defined(__linux__)
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tenreals::testing {

namespace {

#if defined(__aarch64__) && defined(__linux__)
// Ends the child with 0 when the signal frame holds the fault syndrome record, else with 1.
void ReportSyndromeRecord(int, siginfo_t*, void* raw_context) {
  const auto* context = static_cast<const ucontext_t*>(raw_context);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(context->uc_mcontext.__reserved);
  const unsigned char* end = p + sizeof(context->uc_mcontext.__reserved);
  while (p + sizeof(_aarch64_ctx) <= end) {
    _aarch64_ctx header;
    std::memcpy(&header, p, sizeof header);
    if (header.magic == 0 || header.size == 0) break;
    if (header.magic == ESR_MAGIC) _exit(0);
    p += header.size;
  }
  _exit(1);
}

bool ProbeSyndromeRecord() {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    struct sigaction action {};
    action.sa_sigaction = ReportSyndromeRecord;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
    _exit(2);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

}  // namespace

bool FaultContextTellsWrites() {
#if defined(__aarch64__) && defined(__linux__)
  static const bool tells = ProbeSyndromeRecord();
  return tells;
#elif defined(__x86_64__) || defined(_WIN32)
  // The page-fault error code on x86-64; the fault record itself on Windows.
  return true;
#else
  return false;
#endif
}

}  // namespace tenreals::testing
