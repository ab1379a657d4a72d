/** \file
 * The version of ZembraFunctions these headers belong to, and of the library loaded at run
 * time, which may be a later release of the same major version. Usable from C and C++.
 * The build reads its version from the three numbers below. */
#ifndef ZEMBRAFUNCTIONS_VERSION_H
#define ZEMBRAFUNCTIONS_VERSION_H

#include <ZembraFunctions/export.h>

/** The major version of these headers; releases of one major version are compatible. */
#define ZEMBRAFUNCTIONS_VERSION_MAJOR 1
/** The minor version of these headers. */
#define ZEMBRAFUNCTIONS_VERSION_MINOR 2
/** The patch version of these headers. */
#define ZEMBRAFUNCTIONS_VERSION_PATCH 0

/** \cond */
#define ZEMBRAFUNCTIONS_STRINGIFY_(x) #x
#define ZEMBRAFUNCTIONS_STRINGIFY(x) ZEMBRAFUNCTIONS_STRINGIFY_(x)
/** \endcond */
/** The version of these headers as "MAJOR.MINOR.PATCH". */
#define ZEMBRAFUNCTIONS_VERSION_STRING                                                  \
  ZEMBRAFUNCTIONS_STRINGIFY(ZEMBRAFUNCTIONS_VERSION_MAJOR)                              \
  "." ZEMBRAFUNCTIONS_STRINGIFY(ZEMBRAFUNCTIONS_VERSION_MINOR) "." ZEMBRAFUNCTIONS_STRINGIFY( \
      ZEMBRAFUNCTIONS_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/** The version of the loaded library as "MAJOR.MINOR.PATCH"; never null. */
ZF_EXPORT const char* ZembraFunctionsVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEMBRAFUNCTIONS_VERSION_H */
