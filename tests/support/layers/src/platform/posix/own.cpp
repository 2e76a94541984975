#include "platform/posix/backend.h"
