// The host of the guard's tests: its mutexes and messages, and the configuration's
// profile reader, over the environment's part.
#include "config/system_host.h"
#include "guard/system_host.h"
#include "tests/support/room_host.h"

LAUNCHER_ROOM_HOST(GuardHostEffects<UnboundEffects>, GuardHostReads<ConfigHostReads<UnboundReads>>)
