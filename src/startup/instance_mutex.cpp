/*
 * Names the mutex after the client and takes it by creating it under that name.
 */
#include "startup/instance_mutex.h"

namespace startup {

std::string InstanceMutexName(const std::string& client_base_name) {
  return client_base_name + "-0C6031EE-DF1C-4af9-A11D-3404ADB3DF48";
}

bool InstanceMutex::TryTake() {
  // A repeated call while holding it leaves the mutex untouched.
  if (mutex_.IsHeld())
    return true;
  platform::NamedMutex::Outcome outcome = platform::NamedMutex::Outcome::kFailed;
  mutex_ = platform::NamedMutex::Create(name_, outcome);
  return outcome == platform::NamedMutex::Outcome::kCreated;
}

}  // namespace startup
