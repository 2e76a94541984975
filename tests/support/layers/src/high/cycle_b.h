#pragma once
#include "high/cycle_a.h"
