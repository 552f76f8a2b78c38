/* The start-up yardstick: a static C program that writes what a dialogue writes on empty input,
 * through the same system calls a program with 128-byte buffers makes (one read that finds the
 * end, then the full buffer and the rest at exit).
 *
 * Built with -DPROGRAM_CALLS it first makes the calls the programs make at start-up beyond these:
 * their own file name, the blocked pipe and file-size signals, the fault handlers on a stack of
 * their own, and the kinds of the two standard handles.
 *
 *   static_startup kelvarn|pindrel */
#include <string.h>
#include <unistd.h>
#ifdef PROGRAM_CALLS
#include <signal.h>
#include <sys/stat.h>

static char fault_stack[262144];

static void on_fault(int number, siginfo_t* info, void* context) {
  (void)number;
  (void)info;
  (void)context;
  _exit(3);
}

static void make_program_calls(void) {
  char name[261];
  if (readlink("/proc/self/exe", name, sizeof name) < 0) _exit(1);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGPIPE);
  sigaddset(&blocked, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &blocked, NULL);
  const stack_t stack = {.ss_sp = fault_stack, .ss_flags = 0, .ss_size = sizeof fault_stack};
  sigaltstack(&stack, NULL);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  const int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
  for (size_t i = 0; i < sizeof faults / sizeof faults[0]; ++i) sigaction(faults[i], &action, NULL);
  struct stat kind;
  fstat(1, &kind);
  fstat(0, &kind);
}
#endif

static const char kKelvarn[] =
    "vvedite 10 elementov massiva\r\n"
    "minimalnye po modulu elementy:  0.00,  0.00\r\n"
    "summa minimalyh po modulu elementov:  0.00+ 0.00= 0.00\r\n"
    "Exit?(y/n)\r\n";
static const char kPindrel[] =
    "vvedite 10 elementov massiva\r\n"
    "max= 0.00\r\n"
    "min= 0.00\r\n"
    "srednee arifmeti4eskoe ravno:  0.00\r\n"
    "Exit?(y/n)\r\n";

int main(int argc, char** argv) {
  const char* text = argc > 1 && strcmp(argv[1], "pindrel") == 0 ? kPindrel : kKelvarn;
  const size_t length = strlen(text);
#ifdef PROGRAM_CALLS
  make_program_calls();
#endif
  char in[128];
  if (read(0, in, sizeof in) < 0) return 1;
  size_t done = 0;
  while (done < length) {
    const size_t count = length - done < 128 ? length - done : 128;
    if (write(1, text + done, count) != (ssize_t)count) return 1;
    done += count;
  }
  return 0;
}
