// For the tests of the rooms below the log: their programs hold no log open.
#include "tests/test_support.h"

namespace testing_support {

void LetGoOfFolders() {}

}  // namespace testing_support
