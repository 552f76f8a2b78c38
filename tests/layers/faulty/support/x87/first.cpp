#include "support/x87/first.h"

#include "support/x87/third.h"
