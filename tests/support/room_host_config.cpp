// The host of the configuration's tests: its profile reader over the environment's part.
#include "config/system_host.h"
#include "tests/support/room_host.h"

LAUNCHER_ROOM_HOST(UnboundEffects, ConfigHostReads<UnboundReads>)
