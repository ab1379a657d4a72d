// The C++ headers need C++20 (concepts, std::span); an older standard stops the compile here
// with one message rather than pages of errors from deeper down.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "ZembraFunctions needs C++20: compile with -std=c++20 (or link the CMake target ZembraFunctions::ZembraFunctions, which asks for it)"
// An include that cannot be found is fatal, so the compiler stops after the message above.
#include <ZembraFunctions: stopped, C++20 is needed>
#endif
