#pragma once
#include "support/x87/second.h"
