/*
 * Turns mutex names into lock file names and system object names, and picks the lock folders. A
 * name that fits its limit is only escaped; a longer one keeps its start, followed by "~" and a
 * SHA-256 digest of the whole unescaped name, so long names with a common start stay apart.
 */
#include "guard/named_mutex.h"

#include "env/mbcs.h"
#include "guard/sha256.h"

namespace NamedMutex {

namespace {
std::string Encoded(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    unsigned char b = static_cast<unsigned char>(c);
    // Capitals are escaped too: "A" becomes "%41" and cannot meet "a" where file names ignore
    // case. "~" is also escaped, so only the digest form contains one.
    bool plain = (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '.' || b == '_' || b == '-';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Length of the digest form's tail: "~" and 64 hexadecimal digits.
const std::size_t kDigestTail = 65;
}  // namespace

std::string LockFileName(const std::string& name, std::size_t maxLength) {
  std::string encoded = Encoded(name);
  if (encoded.size() <= maxLength) return encoded;
  std::size_t keep = maxLength > kDigestTail ? maxLength - kDigestTail : 0;
  // Never half an escape: cut before a "%" in the last two bytes kept.
  for (std::size_t back = 1; back <= 2 && back <= keep; ++back) {
    // With 190 bytes kept, a "%" at index 188 would lose its second digit, so keep drops to 188.
    if (encoded[keep - back] == '%') {
      keep -= back;
      break;
    }
  }
  return encoded.substr(0, keep) + "~" + Sha256::Hex(name);
}

namespace {
// The escaped form of a name, no longer than limit: whole characters and whole escapes.
std::string EscapedWithin(const std::string& name, std::size_t limit) {
  const Mbcs::LeadTable& t = Mbcs::Active();
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    // A two-byte character is taken whole, so a trail byte equal to a backslash is not escaped.
    const std::size_t width = (Mbcs::IsLead(t, name[i]) && i + 1 < name.size()) ? 2 : 1;
    const std::string unit = width == 1 && name[i] == '\\' ? std::string("%5C") : name.substr(i, width);
    if (out.size() + unit.size() > limit) break;
    out += unit;
    i += width;
  }
  return out;
}
}  // namespace

std::string ObjectName(const std::string& protocolName, std::size_t maxLength) {
  std::string escaped = EscapedWithin(protocolName, std::string::npos);
  if (escaped.size() <= maxLength) return escaped;
  const std::size_t keep = maxLength > kDigestTail ? maxLength - kDigestTail : 0;
  return EscapedWithin(protocolName, keep) + "~" + Sha256::Hex(protocolName);
}

std::string AccountLockFolder(unsigned long uid, const std::string& home, bool homeUsable) {
  if (homeUsable) {
    // "/home/u//" gives "/home/u/.named-mutex"; "/" gives "/.named-mutex".
    std::string base = home;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/.named-mutex";
  }
  return "/tmp/named-mutex-" + std::to_string(uid);
}

std::string LegacyLockFolder(unsigned long uid, const char* runtimeDir) {
  // A null, empty or relative value falls through to the per-uid folder.
  if (runtimeDir && runtimeDir[0] == '/') return runtimeDir;
  return "/tmp/named-mutex-" + std::to_string(uid);
}

}  // namespace NamedMutex
