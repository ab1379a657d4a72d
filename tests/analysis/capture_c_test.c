/* The capture's C header compiles as strict C99 and, with no sound server to reach, its
 * functions report the failure as a state and a message, never through a crash. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <ZembraFunctions/analysis/capture_c.h>

static int failures = 0;
#define CHECK(condition)                                            \
  do {                                                              \
    if (!(condition)) {                                             \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                   \
    }                                                               \
  } while (0)

int main(void) {
  zf_analyser* analyser;
  zf_capture* capture;
  char error[64];
  int i;
  const struct timespec ten_ms = {0, 10000000};

  /* A socket that nothing listens on, and no server started for us. */
  setenv("PULSE_SERVER", "unix:/nonexistent/zembra-no-server", 1);
  setenv("PULSE_CLIENTCONFIG", "/nonexistent/client.conf", 1);
  analyser = zf_analyser_new(44100, 2);
  CHECK(analyser != NULL);
  capture = zf_capture_new(NULL, analyser, NULL, NULL);
  CHECK(capture != NULL);
  for (i = 0; i < 500 && zf_capture_get_state(capture) == ZF_CAPTURE_CONNECTING; ++i) nanosleep(&ten_ms, NULL);
  CHECK(zf_capture_get_state(capture) == ZF_CAPTURE_FAILED);
  CHECK(zf_capture_get_error(capture, error, sizeof error) > 0);
  CHECK(strncmp(error, "no sound server (", 17) == 0);
  CHECK(zf_capture_sample_rate(capture) == 0);
  CHECK(zf_capture_delivered(capture) == 0);
  zf_capture_set_paused(capture, 1);
  zf_capture_free(capture);
  zf_analyser_unref(analyser);

  CHECK(zf_capture_new("x", NULL, NULL, NULL) == NULL);
  CHECK(zf_capture_get_state(NULL) == ZF_CAPTURE_FAILED);
  CHECK(zf_capture_sample_rate(NULL) == 0);
  zf_capture_set_paused(NULL, 1);
  zf_capture_free(NULL);
  if (failures == 0) puts("capture_c_test: ok");
  return failures == 0 ? 0 : 1;
}
