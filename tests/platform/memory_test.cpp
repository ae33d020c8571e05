// Freed memory is kept for reuse: a large block freed and asked for again costs no
// new pages (counted as the process's minor page faults, not by time).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "platform/memory.hpp"

namespace vellumo::platform {
namespace {

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Faults taken while a block of `size` bytes is allocated, written through and freed.
long faults_for_block(std::size_t size) {
  const long before = minor_faults();
  char* block = static_cast<char*>(std::malloc(size));
  std::memset(block, 1, size);
  asm volatile("" : : "r"(block) : "memory");  // the writes must happen
  std::free(block);
  return minor_faults() - before;
}

TEST(KeepFreedMemory, ALargeBlockAskedForAgainTakesNoNewPages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer replaces the allocator (and holds freed memory back on purpose)";
#endif
  constexpr std::size_t kSize = 8 << 20;  // 2048 pages of 4 KiB
  keep_freed_memory_for_reuse();
  faults_for_block(kSize);  // the first time, the pages are new
  EXPECT_LT(faults_for_block(kSize), 64);
}

}  // namespace
}  // namespace vellumo::platform
