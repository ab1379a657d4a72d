/* Calls WildMatch through the installed header from plain C99. */
#include <stdio.h>

#include <ZembraFunctions/wildcard/wildmatch.h>

struct Case {
  const char* wild;
  const char* string;
  /* bool and true reach this file through wildmatch.h, as stdio.h does not define them in C99. */
  bool expected;
};

int main(void) {
  static const struct Case cases[] = {
      {"*.mp3", "song.mp3", true},
      {"*.mp3", "song.ogg", false},
      {"s?ng*", "song.flac", true},
      {"", "", true},
      {"?", "", false},
  };
  int failures = 0;
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    if (WildMatch(cases[i].wild, cases[i].string) != cases[i].expected) {
      fprintf(stderr, "c_consumer: WildMatch(\"%s\", \"%s\") is not %d\n", cases[i].wild, cases[i].string,
              (int)cases[i].expected);
      ++failures;
    }
  }
  /* A null row in the table would reach %s on failure, which is undefined. Here a null on either
     side must give false, and both calls together add at most one failure. */
  if (WildMatch(NULL, "x") || WildMatch("*", NULL)) {
    fputs("c_consumer: a null argument matched\n", stderr);
    ++failures;
  }
  if (failures == 0) puts("c_consumer: ok");
  return failures == 0 ? 0 : 1;
}
