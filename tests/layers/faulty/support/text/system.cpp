#include <unistd.h>
#if defined(_WIN32)
#endif
#include "support/text/gone.h"
