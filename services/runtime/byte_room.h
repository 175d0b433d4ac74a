#pragma once
// Room for bytes, not cleared, from plain operator new: new[] costs a run three more library
// bindings, and its array bookkeeping buys nothing for bytes.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace mirval {

struct FreeByteRoom {
  void operator()(void* bytes) const { ::operator delete(bytes); }
};

template <typename Byte>
using ByteRoom = std::unique_ptr<Byte[], FreeByteRoom>;

template <typename Byte>
ByteRoom<Byte> NewByteRoom(std::size_t size) {
  static_assert(sizeof(Byte) == 1 && std::is_trivially_copyable_v<Byte>);
  return ByteRoom<Byte>(static_cast<Byte*>(::operator new(size)));
}

}  // namespace mirval
