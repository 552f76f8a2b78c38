#include "support/x87/first.h"
