// The C header needs no C++20: a C++17 program may call WildMatch.
#include <ZembraFunctions/wildcard/wildmatch.h>

int main() { return WildMatch("*", "x") ? 0 : 1; }
