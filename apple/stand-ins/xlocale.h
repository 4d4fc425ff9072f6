// A stand-in for Apple's <xlocale.h>, for scripts/apple-check.sh only: LLVM's libc++ includes it
// when it is built for macOS, and calls these locale-taking forms, which glibc lacks. Apple's
// signatures; glibc's macro forms of the character tests are taken away so that libc++'s calls
// reach functions, as they do on a Mac.
#pragma once

#include <ctype.h>
#include <locale.h>
#include <stddef.h>

#undef isdigit_l
#undef isxdigit_l

#ifdef __cplusplus
extern "C" {
#endif

#define LC_C_LOCALE ((locale_t)0)
int snprintf_l(char* str, size_t size, locale_t loc, const char* format, ...);
int sscanf_l(const char* str, locale_t loc, const char* format, ...);
int asprintf_l(char** ret, locale_t loc, const char* format, ...);
long long strtoll_l(const char* str, char** end, int base, locale_t loc);
unsigned long long strtoull_l(const char* str, char** end, int base, locale_t loc);
float strtof_l(const char* str, char** end, locale_t loc);
double strtod_l(const char* str, char** end, locale_t loc);
long double strtold_l(const char* str, char** end, locale_t loc);

#ifdef __cplusplus
}
#endif
