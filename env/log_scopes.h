// The log scopes of the environment queries' notes. The texts are the log's format:
// readers of the log (kitcheck among them) compare these constants, never a copy.
#pragma once

namespace LogScope {

inline constexpr char kGetOs[] = "EnvCalls::GetOs";
inline constexpr char kIsWow64[] = "EnvCalls::isWow64";
inline constexpr char kGetWinVerNum[] = "EnvCalls::GetWinVerNum";
inline constexpr char kTempInvalid[] = "EnvCalls::GetTemp::invalid";
inline constexpr char kTempChosen[] = "EnvCalls::GetTemp::TMP";
inline constexpr char kTempNotFolder[] = "EnvCalls::GetTemp::This is not a directory";

}  // namespace LogScope
