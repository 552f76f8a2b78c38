#include "support/x87/third.h"
#include "support/x87/first.h"
