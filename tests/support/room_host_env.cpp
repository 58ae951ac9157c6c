// The host of the tests of the environment's room and the log's: this room's part alone.
#include "tests/support/room_host.h"

LAUNCHER_ROOM_HOST(UnboundEffects, UnboundReads)
