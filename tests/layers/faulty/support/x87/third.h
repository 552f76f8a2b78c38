#pragma once
#include "support/x87/first.h"
