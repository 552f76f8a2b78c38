#pragma once
#include "support/x87/upper.h"
