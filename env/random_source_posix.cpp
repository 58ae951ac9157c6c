#include <sys/random.h>

#include <cerrno>

#include "env/random_source.h"

namespace Host {

int RandomBytes(void* bytes, std::size_t size) {
  unsigned char* out = static_cast<unsigned char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    // Up to 256 bytes never come short once the pool is ready; EINTR only before that.
    const ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace Host
