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
#include <stddef.h>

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
 * and closed again; needs no engine, never creates the file and never writes to it. -1 when
 * `path` is NULL or not UTF-8, or the file cannot be opened or counted (missing, not a
 * database, no such table). Counts beyond INT32_MAX are reported as INT32_MAX. */
TAVO_API int32_t tavo_engine_tavodict_count_at_path(const char* path) TAVO_NOEXCEPT;

/* ---- Candidates for typed letters ---- */

/* The ranked candidates for the typed letters `input` as a JSON array, e.g.
 * [{"text":"你好","freq":1500,"pinyin":"ni hao"}]; the flags "is_correction", "is_sentence" and
 * "is_guess" appear (as true) only when set. "[]" when there is none. NULL when `engine` or
 * `input` is NULL or `input` is not UTF-8. Remembers the first 20 texts as the last shown. */
TAVO_API char* tavo_engine_process(TavoEngine* engine, const char* input) TAVO_NOEXCEPT;

/* The same candidates with their score components:
 * [{"text":"…","features":{"base":…,"total_bonus":…,"recent":…,"mapping_bonus":…,
 * "bigram_bonus":…,"long_word_bonus":…,"embedding_bonus":…,"total":…}}]. NULL on bad arguments. */
TAVO_API char* tavo_engine_extract_features(TavoEngine* engine, const char* input) TAVO_NOEXCEPT;

/* Forgets the texts of previous commits that steer ranking. NULL is ignored. */
TAVO_API void tavo_engine_clear_context(TavoEngine* engine) TAVO_NOEXCEPT;

/* Non-zero when `input` ends on a whole syllable (never for an abbreviation such as "bj").
 * 0 on bad arguments. */
TAVO_API int tavo_engine_is_complete_pinyin(TavoEngine* engine, const char* input) TAVO_NOEXCEPT;

/* The syllables of `input` joined by apostrophes ("nihao" gives "ni'hao"), or `input` itself when
 * it has fewer than two. NULL on bad arguments. */
TAVO_API char* tavo_engine_segment_buffer(TavoEngine* engine, const char* input) TAVO_NOEXCEPT;

/* Number of syllables (letters, for an abbreviation) in `input`; 0 on bad arguments. */
TAVO_API size_t tavo_engine_syllable_count(TavoEngine* engine, const char* input) TAVO_NOEXCEPT;

/* Byte length of the start of `input` that spells its first `count` syllables (the whole length
 * when it has no more); 0 on bad arguments or when `count` is 0. */
TAVO_API size_t tavo_engine_syllable_prefix_len(TavoEngine* engine, const char* input,
                                                size_t count) TAVO_NOEXCEPT;

/* ---- Input correction settings (NULL engine ignored) ---- */

/* Most correction candidates added for one input; values above 20 are stored as 20. */
TAVO_API void tavo_engine_set_max_corrections(TavoEngine* engine, uint32_t count) TAVO_NOEXCEPT;
/* Master switch of input correction (default on). */
TAVO_API void tavo_engine_set_smart_correction_enabled(TavoEngine* engine, int enabled) TAVO_NOEXCEPT;
/* Variants one mistyped key away (default on). */
TAVO_API void tavo_engine_set_keyboard_correction_enabled(TavoEngine* engine,
                                                          int enabled) TAVO_NOEXCEPT;
/* Variants one pronunciation confusion away, such as zh/z or an/ang (default on). */
TAVO_API void tavo_engine_set_phonetic_correction_enabled(TavoEngine* engine,
                                                          int enabled) TAVO_NOEXCEPT;

/* ---- Ranking settings ---- */

/* Replaces the fuzzy pinyin flags with those named in `flags`, a comma-separated list such as
 * "enabled,z_zh,n_l,an_ang" (names: enabled, z_zh, c_ch, s_sh, n_l, f_h, an_ang, en_eng,
 * in_ing, jianpin_merge_zh_ch_sh). Naming any confusion also enables fuzzy matching; unknown
 * names are ignored and "" turns every flag off. 0 on success, -1 when `engine` or `flags` is
 * NULL or `flags` is not UTF-8 (the flags are then unchanged). */
TAVO_API int tavo_engine_set_fuzzy_config(TavoEngine* engine, const char* flags) TAVO_NOEXCEPT;

/* Sets the seven ranker weights (base, total_bonus, recent, mapping_bonus, bigram_bonus,
 * long_word_bonus, embedding_bonus) from seven comma-separated decimal numbers, optionally in
 * brackets: "[1, 1, 1, 1, 1, 1, 0.5]". All zero weights rank by the plain sum of the components.
 * 1 when accepted; 0, with the weights unchanged, when `engine` or `weights` is NULL, `weights`
 * is not UTF-8, or it does not hold exactly seven numbers. */
TAVO_API int tavo_engine_set_ranker_weights(TavoEngine* engine, const char* weights) TAVO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TAVOCORE_H */
