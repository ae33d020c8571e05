// The descriptor owner: exactly one close, however the descriptor changes hands.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <utility>

#include "platform/unique_fd.hpp"

namespace vellumo::platform {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhereverItEnds) {
  const int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    UniqueFd first(a);
    UniqueFd moved(std::move(first));
    EXPECT_FALSE(first.valid());
    UniqueFd second(b);
    second = std::move(moved);  // closes b, takes a
    EXPECT_FALSE(is_open(b));
    EXPECT_TRUE(is_open(a));
    EXPECT_EQ(second.get(), a);
    second = std::move(second);  // self-assignment keeps it
    EXPECT_TRUE(is_open(a));
  }
  EXPECT_FALSE(is_open(a));

  UniqueFd held(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int c = held.get();
  held.reset();
  EXPECT_FALSE(is_open(c));
  EXPECT_FALSE(held.valid());
  UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int d = kept.release();
  EXPECT_TRUE(is_open(d));
  ::close(d);
}

}  // namespace
}  // namespace vellumo::platform
