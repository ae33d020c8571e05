#include "platform/memory.hpp"

#include <cstdlib>  // defines __GLIBC__ with the C library's other macros
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumo::platform {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  // Blocks up to 32 MiB (the most glibc allows here) come from the heap, so they are
  // reused; up to 64 MiB free at the top of the heap stays with the process.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace vellumo::platform
