#pragma once
#include "low/base.h"
#include "mid1/fine.h"
