/* Loads the library given on the command line and finds WildMatch by its plain name,
 * as a program that binds to it at run time would. No ZembraFunctions header is used. */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdio.h>

typedef bool (*WildMatchFunction)(const char* wild, const char* string);

int main(int argc, char** argv) {
  void* library;
  WildMatchFunction wild_match;
  int ok;
  if (argc != 2) {
    fputs("usage: dlopen_consumer LIBRARY\n", stderr);
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen_consumer: %s\n", dlerror());
    return 1;
  }
  /* ISO C has no conversion from object to function pointers; copy the bytes instead. */
  {
    void* symbol = dlsym(library, "WildMatch");
    if (!symbol) {
      fprintf(stderr, "dlopen_consumer: %s\n", dlerror());
      return 1;
    }
    *(void**)&wild_match = symbol;
  }
  ok = wild_match("*.m?u", "list.m3u") && !wild_match("*.m?u", "list.pls") && wild_match("*", "");
  if (dlclose(library) != 0) {
    fprintf(stderr, "dlopen_consumer: %s\n", dlerror());
    ok = 0;
  }
  puts(ok ? "dlopen_consumer: ok" : "dlopen_consumer: WildMatch gave a wrong answer");
  return ok ? 0 : 1;
}
