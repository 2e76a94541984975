#pragma once

// The plain state that travels with an owned handle (a process number, an exit code).

#include <utility>

namespace platform {

// A value that moving hands on and leaves at T{} in the source, so that an owner whose moves
// are the defaults reads as empty once moved from, as its UniqueHandle does.
template <typename T>
class ResetOnMove {
 public:
  ResetOnMove() = default;
  ResetOnMove(ResetOnMove&& other) noexcept : value_(std::exchange(other.value_, T{})) {}
  ResetOnMove& operator=(ResetOnMove&& other) noexcept {
    // Safe on itself: the exchange empties the value before it is assigned back.
    value_ = std::exchange(other.value_, T{});
    return *this;
  }
  ResetOnMove(const ResetOnMove&) = delete;
  ResetOnMove& operator=(const ResetOnMove&) = delete;

  ResetOnMove& operator=(T value) {
    value_ = std::move(value);
    return *this;
  }
  [[nodiscard]] const T& Get() const { return value_; }

 private:
  T value_{};
};

}  // namespace platform
