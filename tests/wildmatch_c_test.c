/* Calls WildMatch from plain C99 through the public header. */
#include <ZembraFunctions/wildcard/wildmatch.h>

#include <stddef.h>
#include <stdio.h>

/* The result must be one byte as seen from C too. */
typedef char wildmatch_result_is_one_byte[sizeof(WildMatch("", "")) == 1 ? 1 : -1];

struct Case {
  const char* wild;
  const char* text;
  bool expected;
};

int main(void) {
  /* In the last row '*' takes "caf", 0xe9 matches itself and '?' takes '!'; neither '?' nor '!' is
     a hex digit, so each escape stays one byte. */
  static const struct Case cases[] = {
      {"", "", true},
      {"*", "", true},
      {"?", "", false},
      {"a*c", "abc", true},
      {"a*c", "abcbd", false},
      {"*.txt", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"ABC", "abc", false},
      {"*\xe9?", "caf\xe9!", true},
  };
  int failures = 0;
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    if (WildMatch(cases[i].wild, cases[i].text) != cases[i].expected) {
      fprintf(stderr, "WildMatch(\"%s\", \"%s\") != %d\n", cases[i].wild, cases[i].text, (int)cases[i].expected);
      ++failures;
    }
  }
  /* Null pointers stay out of the table because a failing row is printed with %s, which needs a
     valid string. */
  if (WildMatch(NULL, "a") || WildMatch("a", NULL) || WildMatch(NULL, NULL)) {
    fprintf(stderr, "a null pointer did not give false\n");
    ++failures;
  }
  /* A raw count could read as success where exit statuses keep eight bits: 256 would become 0. */
  return failures == 0 ? 0 : 1;
}
