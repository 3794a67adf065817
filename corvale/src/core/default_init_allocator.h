#pragma once
// An allocator whose containers default-initialise the elements they grow: a vector of plain
// words resized by n then holds n indeterminate words, not n zeros. For buffers that a decoder
// fills completely right after growing them, where zero-filling first would be a whole extra
// pass over the memory. Growth that must read zeros says so: resize(n, 0).

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace corvale {

template <class T>
class DefaultInitAllocator {
 public:
  using value_type = T;

  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

  // Growth without a value: default-initialised, which leaves a trivial type unset.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const DefaultInitAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace corvale
