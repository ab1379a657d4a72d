/* What the libraries of ZembraFunctions export: everything else they define stays hidden
 * (they are built with -fvisibility=hidden). Usable from C and C++. */
#ifndef ZEMBRAFUNCTIONS_EXPORT_H
#define ZEMBRAFUNCTIONS_EXPORT_H

#if defined(ZF_STATIC_DEFINE)
/* Built into a program as a static library: nothing to export. */
#define ZF_EXPORT
#define ZF_NO_EXPORT
#define ZF_DEPRECATED __attribute__((__deprecated__))
#elif defined(__GNUC__) || defined(__clang__)
/** Marks a class or function as part of a library's public API. */
#define ZF_EXPORT __attribute__((visibility("default")))
/** Keeps a member of an exported class out of the library's exports. */
#define ZF_NO_EXPORT __attribute__((visibility("hidden")))
/** Marks an API that is kept for compatibility and will go in the next major version. */
#define ZF_DEPRECATED __attribute__((__deprecated__))
#else
#define ZF_EXPORT
#define ZF_NO_EXPORT
#define ZF_DEPRECATED
#endif

#endif /* ZEMBRAFUNCTIONS_EXPORT_H */
