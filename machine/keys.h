#pragma once
// PC keystrokes and the keyboard's type-ahead buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace machine {

// One keystroke as the PC keyboard delivers it: a character code and a PC scan code.
struct Keystroke {
  uint8_t character = 0;
  uint8_t scan = 0;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// The keyboard's type-ahead buffer: 15 keystrokes; a keystroke arriving when it is full is lost.
class TypeAheadBuffer final {
 public:
  static constexpr size_t kCapacity = 15;

  bool Put(Keystroke keystroke) {
    if (count_ == kCapacity) return false;
    slots_[(first_ + count_) % kCapacity] = keystroke;
    ++count_;
    return true;
  }
  std::optional<Keystroke> Take() {
    if (count_ == 0) return std::nullopt;
    const Keystroke keystroke = slots_[first_];
    first_ = (first_ + 1) % kCapacity;
    --count_;
    return keystroke;
  }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  void Clear() { first_ = count_ = 0; }
  // True when a keystroke of that character code waits in the buffer.
  bool Holds(uint8_t character) const {
    for (size_t index = 0; index < count_; ++index) {
      if (slots_[(first_ + index) % kCapacity].character == character) return true;
    }
    return false;
  }

 private:
  std::array<Keystroke, kCapacity> slots_{};
  size_t first_ = 0;  // the slot of the oldest keystroke
  size_t count_ = 0;  // keystrokes waiting
};

}  // namespace machine
