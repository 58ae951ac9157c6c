#include "launcher/lrun.h"

// The run sequence arrives with the configuration, runner and guard; until then a
// launch ends at once with status 0.
int LRun::start() { return 0; }

std::string LRun::LocatePropertiesFile() { return std::string(); }
