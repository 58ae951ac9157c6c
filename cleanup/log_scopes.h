// The log scopes of the clean-up script. The texts are the log's format: readers of the
// log (kitcheck among them) compare these constants, never a copy.
#pragma once

namespace LogScope {

inline constexpr char kCleanDirLink[] = "Run::CreateCleanProc::link";
inline constexpr char kCleanRoot[] = "Launcher::Run::start::cleanroot";
inline constexpr char kCleanCodePage[] = "Run::CreateCleanProc::codepage";
// The script written (INFO), or no name left to write it under (WARNING).
inline constexpr char kCleanFile[] = "Run::CreateCleanProc::cleanfile";
inline constexpr char kCleanWrite[] = "Run::CreateCleanProc::write";
inline constexpr char kRandomNumber[] = "CleanHost::RandomNumber";

}  // namespace LogScope
