#pragma once
#include "high/cycle_b.h"
