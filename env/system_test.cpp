#include "env/system.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "env/host_env.h"

// This room's tests run with the host of this room alone (tests/support/room_host.h): its
// own reads are the host's answers, and a read or effect of a room above is a failure of
// the test that makes it, never a quiet answer.
TEST(RoomHost, OwnReadsAreTheHostsAndThoseAboveFailTheTest) {
  EXPECT_EQ(Reads().CurrentDir().text, Host::CurrentDir().text);
  EXPECT_TRUE(Reads().IsDirectory(Host::CurrentDir().text));
  char buffer[8];
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Reads().ReadProfile("s", nullptr, buffer, sizeof buffer, "f"), 0u),
                          "ReadProfile belongs to a room above");
  EXPECT_NONFATAL_FAILURE(Effects().ShowMessage("text"), "ShowMessage belongs to a room above");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Effects().RunPlain("child", nullptr), -1), "RunPlain belongs to a room above");
}
