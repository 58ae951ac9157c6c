// The host of the clean-up's tests: its clean folder and script over the environment's part.
#include "cleanup/system_host.h"
#include "tests/support/room_host.h"

LAUNCHER_ROOM_HOST(CleanupHostEffects<UnboundEffects>, CleanupHostReads<UnboundReads>)
