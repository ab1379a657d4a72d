// The two-cursor wildcard algorithm that defines WildMatch's results, kept deliberately
// plain: it remembers only the last star and backtracks to it on a mismatch. The tests,
// the fuzzer and the benchmark hold the library to it.
#pragma once

namespace ZembraFunctions::testing {

// Out of line, like the library's function, so a benchmark loop cannot inline it.
[[gnu::noinline]] inline bool ReferenceWildMatch(const char* wild, const char* string) {
  auto w = reinterpret_cast<const unsigned char*>(wild);
  auto s = reinterpret_cast<const unsigned char*>(string);
  const unsigned char* wild_resume = nullptr;
  const unsigned char* text_resume = nullptr;
  while (*s != 0 && *w != '*') {
    if (*w != *s && *w != '?') return false;
    ++w;
    ++s;
  }
  while (*s != 0) {
    if (*w == '*') {
      if (*++w == 0) return true;
      wild_resume = w;
      text_resume = s + 1;
    } else if (*w == *s || *w == '?') {
      ++w;
      ++s;
    } else {
      w = wild_resume;
      s = text_resume++;
    }
  }
  while (*w == '*') ++w;
  return *w == 0;
}

}  // namespace ZembraFunctions::testing
