// A trail step allocates nothing: every allocation of this test program goes through the
// counting operator new below, and a long run of steps must leave the count where it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "animation/trail.h"
#include "platform/services.h"
#include "tests/support/recording_host.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// Kept out of line, all three: where GCC inlines them it sees memory from malloc reach operator
// delete, or memory from operator new reach free, and takes either for a mismatch
// (-Wmismatched-new-delete, at -O3 and -Os).
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

TEST(TrailAllocation, StepsAllocateNothing) {
  MachineTest machine;
  EnterGraphicsMode();
  TrailInit();
  // A few thousand steps first, so that erasing has begun, then count over many more.
  for (int i = 0; i < 3000; ++i) TrailStep();
  const long before = gAllocations.load();
  for (int i = 0; i < 100000; ++i) TrailStep();
  EXPECT_EQ(gAllocations.load(), before);
  // The counter does count: an allocation made here shows.
  auto* probe = new int(7);
  EXPECT_EQ(gAllocations.load(), before + 1);
  delete probe;
}

}  // namespace
