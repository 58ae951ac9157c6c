// The host of the process room's tests: its runs of the child over the environment's part.
#include "process/system_host.h"
#include "tests/support/room_host.h"

LAUNCHER_ROOM_HOST(ProcessHostEffects<UnboundEffects>, UnboundReads)
