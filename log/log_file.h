// The log file as the host opens and writes it: one handle for the whole run, through
// which every append lands whole at the end of the file, whoever else appends to it (other
// threads of the launcher, other launchers given the same file).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace LogFileHost {

struct Handle;

// Opens the file for appending, creating it when missing: on POSIX with mode 0600. With
// noFollow (a log outside the account's profile) a link at the path itself is not
// followed (Windows: nor any other reparse point, and only a regular file is taken), a
// file with more than one name is refused (kMoreThanOneLink), and on Windows a file made
// new gets an access list for the account alone. A file that is there keeps its mode and
// access list. Null with the system's error code in *error.
Handle* Open(const std::string& path, bool noFollow, int* error);

// The error Open gives for a file that has other names too (hard links): the host's code
// for too many links (EMLINK, ERROR_TOO_MANY_LINKS), which opening a file never gives.
extern const int kMoreThanOneLink;

// Writes all the bytes at the end of the file: 0, or the system's error code. On POSIX
// under the file's own lock (flock), which WriteAtEnd takes too. The lock is waited for
// about a second at most, once per handle: after a wait has timed out (someone else holds
// it and does not let go) it is only taken where it is free at once, and the bytes are
// written without it (still whole at the end, through O_APPEND).
int Append(Handle* handle, const char* data, std::size_t size);

// For a writer that cannot write through an append descriptor (Linux splice): calls
// write with a second descriptor of the same file, opened without append when the file
// was, positioned at the file's end, under the file's lock, so that no other launcher's
// appends land between or on top. write returns 0 or the system's error code, which
// *error then holds. False, nothing called, where there is no such descriptor or lock
// (Windows; a file system that refuses the lock; a lock someone else holds, as Append
// waits for it).
bool WriteAtEnd(Handle* handle, const std::function<int(int fd)>& write, int* error);

void Close(Handle* handle);

// The system's text for an error code, on one line.
std::string ErrorText(int error);

// The one lock within the process around every use of the log.
void Lock();
void Unlock();

// Whether the host's text files end their lines with a carriage return and a line feed.
extern const bool kCrLf;

}  // namespace LogFileHost
