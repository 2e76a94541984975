#pragma once

// A loaded library that is freed when its owner goes.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace platform::win32 {

struct LibraryFreer {
  void operator()(HMODULE library) const { FreeLibrary(library); }
};

using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

}  // namespace platform::win32
