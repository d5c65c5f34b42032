// The C library's extras the stream uses: glibc has them, elsewhere the stream does without.
#include "sound/engine/stream.h"
#if defined(__GLIBC__)
#include <dlfcn.h>
#include <malloc.h>
#endif

namespace music {
#if defined(__GLIBC__)
// FluidSynth reads a sound font with OpenMP, by default on a thread per core, which then spin
// for a while; one thread reads it sooner and costs a tenth of the CPU time. The setting is
// the calling thread's. Not linked against: the call is looked up.
void OneSoundFontThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

void GiveHeapBack() { malloc_trim(0); }
#else
void OneSoundFontThread() {}
void GiveHeapBack() {}
#endif
}  // namespace music
