// Where a surface's pixels live: the heap, aligned to a cache line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Heap pixels start on a cache line: a large block from malloc starts 16 bytes into its page,
// and then every other 32-byte store of a row splits across two lines, which halves the speed
// of the doubling copy.
constexpr std::align_val_t PixelAlignment{64};
template <class T>
struct PixelAllocator {
  using value_type = T;

  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), PixelAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, PixelAlignment); }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const {
    return true;
  }
};
using Pixels = std::vector<uint32_t, PixelAllocator<uint32_t>>;
