// Where a surface's pixels live: the heap, aligned to a cache line, or memory lent by the
// window's present path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

// Memory a surface's pixels may live in other than the heap: the window's shared memory, which
// the X server reads the display from, so that showing it copies nothing. lend gives n pixels
// or nullptr (the heap is used); takeBack is false for memory that is not lent.
struct PixelLender {
  uint32_t* (*lend)(size_t n);
  bool (*takeBack)(uint32_t* p);
};

// The pixels' allocator: the heap, or a lender's memory. A copy of lent pixels is the copier's
// own, on the heap; moving or swapping pixels takes their memory along. Heap pixels start on a
// cache line: a large block from malloc starts 16 bytes into its page, and then every other
// 32-byte store of a row splits across two lines, which halves the speed of the doubling copy.
constexpr std::align_val_t PixelAlignment{64};
template <class T>
struct PixelAllocator {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;
  const PixelLender* lender = nullptr;

  PixelAllocator() = default;
  explicit PixelAllocator(const PixelLender* l) : lender(l) {}
  template <class U>
  PixelAllocator(const PixelAllocator<U>& other) : lender(other.lender) {}
  PixelAllocator select_on_container_copy_construction() const { return {}; }
  T* allocate(size_t n) {
    if constexpr (std::is_same_v<T, uint32_t>)
      if (lender)
        if (T* p = lender->lend(n)) return p;
    return static_cast<T*>(::operator new(n * sizeof(T), PixelAlignment));
  }
  void deallocate(T* p, size_t) {
    if constexpr (std::is_same_v<T, uint32_t>)
      if (lender && lender->takeBack(p)) return;
    ::operator delete(p, PixelAlignment);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>& other) const {
    return lender == other.lender;
  }
};
using Pixels = std::vector<uint32_t, PixelAllocator<uint32_t>>;
