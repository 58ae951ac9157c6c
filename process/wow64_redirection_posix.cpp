// POSIX has no file-system redirection: the child is created as it is.
#include "process/wow64_redirection.h"

namespace Wow64Redirection {

bool AroundChildCreation(const std::function<bool()>& create) { return create(); }

}  // namespace Wow64Redirection
