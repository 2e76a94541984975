#include "mid2/other.h"
