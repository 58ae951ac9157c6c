// The log scopes of the run exclusion and of the launcher's messages. The texts are the
// log's format: readers of the log (kitcheck among them) compare these constants, never
// a copy.
#pragma once

namespace LogScope {

inline constexpr char kMessageDisplay[] = "MessageDisplay";
inline constexpr char kConflict[] = "MutexObj::IsRunning";
inline constexpr char kMutexUnanswered[] = "MutexObj::IsRunning::mutex";
inline constexpr char kLockFolderMake[] = "NamedMutex::Create::mkdir";
inline constexpr char kLockFolderRefused[] = "NamedMutex::Create::folder";

}  // namespace LogScope
