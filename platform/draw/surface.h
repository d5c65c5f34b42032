// Raster surfaces and our own raster ops. Pixels are 0x00RRGGBB; every op clips at all
// four edges and accepts negative placements.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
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

struct Surface {
  int left = 0, top = 0;  // position in the window's client area
  int width = 0, height = 0;
  bool visible = false;
  uint32_t backColour = 0;
  bool persistent = false;  // persistent-image switch (kept for the screens; we always keep pixels)
  uint32_t fillColour = 0xFFFFFF;
  Pixels px;             // width * height, row-major
  uint64_t version = 0;  // bumped by every change, so a present can skip an unchanged picture
};

enum Rop { SRCCOPY, SRCAND, SRCPAINT };

constexpr uint32_t RGB(int r, int g, int b) {
  return (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255);
}

// Whether the raster ops and text use AVX2: where the CPU has it, unless a test switched it
// off to check the other path against it. RasterUseAvx2 returns whether they now do.
bool RasterAvx2();
bool RasterUseAvx2(bool use);

void SurfaceResize(Surface& s, int width, int height);
void ClearSurface(Surface& s);                      // fills with backColour
uint32_t GetPixel(const Surface& s, int x, int y);  // 0 outside

void BitBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop);
// Scales src (sx, sy, sw, sh) onto dst (x, y, w, h), nearest source pixel.
void StretchBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy,
                int sw, int sh, Rop rop);
// The masked sprite: mask with SRCAND, then picture with SRCPAINT.
void MaskedSprite(Surface& dst, int x, int y, int w, int h, const Surface& sheet, int picX,
                  int picY, int maskX, int maskY);

void PSet(Surface& s, int x, int y, uint32_t colour);
// Both end points are drawn.
void Line(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour);
// Both corners are included, whatever their order.
void FilledBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour);
// Outline in colour, inside in the surface's fill colour.
void FramedBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour);
// A disc of the pixels with dx*dx + dy*dy <= r*r + r; its rim (pixels with a 4-neighbour
// outside the disc) in colour, the rest in the surface's fill colour. r < 0 draws nothing.
void Circle(Surface& s, int cx, int cy, int r, uint32_t colour);
