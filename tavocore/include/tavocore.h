/*
 * tavocore: the pinyin input method engine, reached only through these C functions.
 *
 * Conventions shared by every function:
 * - Texts are NUL-terminated UTF-8. A NULL pointer or a text that is not valid UTF-8 makes the
 *   function return its failure value at once (NULL, -1, 0 or nothing) and leaves the engine
 *   untouched.
 * - Every returned string is new, owned by the caller, and released once with tavo_string_free.
 * - Truth values are ints; any non-zero value is true.
 * - An engine is used by one thread at a time and is not re-entrant.
 */
#ifndef TAVOCORE_H
#define TAVOCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TAVOCORE_BUILDING)
#define TAVO_API __attribute__((visibility("default")))
#else
#define TAVO_API
#endif

/* Nothing crosses this interface as a C++ exception. */
#ifdef __cplusplus
#define TAVO_NOEXCEPT noexcept
#else
#define TAVO_NOEXCEPT
#endif

/* Opaque engine handle. */
typedef struct TavoEngine TavoEngine;

/* A new engine in memory over the built-in lexicon. Never NULL. Nothing is read from or written
 * to disk; learned data lives as long as the handle. Free it with tavo_engine_free. */
TAVO_API TavoEngine* tavo_engine_new(void) TAVO_NOEXCEPT;

/* Destroys the engine and everything it owns. NULL is a harmless no-op. */
TAVO_API void tavo_engine_free(TavoEngine* engine) TAVO_NOEXCEPT;

/* Releases a string returned by any tavo_ function. NULL is a harmless no-op. */
TAVO_API void tavo_string_free(char* text) TAVO_NOEXCEPT;

/* Number of system-dictionary words in the database file at `path`, which is opened read-only
 * and closed again; needs no engine and never creates or changes a file. -1 when `path` is NULL
 * or not UTF-8, or the file cannot be opened or counted (missing, not a database, no such
 * table). Counts beyond INT32_MAX are reported as INT32_MAX. */
TAVO_API int32_t tavo_engine_tavodict_count_at_path(const char* path) TAVO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TAVOCORE_H */
