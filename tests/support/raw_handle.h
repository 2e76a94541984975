#pragma once

// System handles opened straight from the system, outside any owner, so that a test can see
// whether an owner closed them. Each back end (support/posix, support/win32) implements these.

#include <cstdint>
#include <string>

namespace test_support {

// A file created (or truncated) for reading and writing: a descriptor on Linux, a HANDLE on
// Windows. -1 when it could not be opened.
[[nodiscard]] intptr_t OpenRawHandle(const std::string& path);
// Whether the system still knows the handle. Only meaningful until something else opens a
// handle, which may take the same number.
[[nodiscard]] bool IsRawHandleOpen(intptr_t handle);
void CloseRawHandle(intptr_t handle);

}  // namespace test_support
