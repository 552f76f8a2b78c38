#include "support/x87/second.h"
