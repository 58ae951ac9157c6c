// Forced into every C++ source of a Windows release build (cmake/release.cmake): the
// members of std::string are made in the program itself, those it uses, instead of being
// taken from the library's prebuilt copy, whose unwinding tables keep every member of the
// class, and the exception runtime with them, in the executable.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
