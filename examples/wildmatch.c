/* WildMatch from C: prints the arguments that match a pattern.
 * Usage: zf-example-wildmatch PATTERN NAME... */
#include <stdio.h>

#include <ZembraFunctions/wildcard/wildmatch.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PATTERN NAME...\n", argv[0]);
    return 2;
  }
  int matched = 0;
  for (int i = 2; i < argc; ++i)
    if (WildMatch(argv[1], argv[i])) {
      printf("%s\n", argv[i]);
      ++matched;
    }
  return matched > 0 ? 0 : 1;
}
