#include "high/not_there.h"
