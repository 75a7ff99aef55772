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

/* ---- Semantic similarity ---- */

/* Turns the NUL-terminated UTF-8 `text` into a vector written as comma-separated decimal numbers,
 * normally a JSON array such as "[0.12, -0.5, 0.33]". Returns a string allocated with malloc,
 * which the engine releases with free, or NULL when it has no vector. It is called on the
 * engine's own worker thread, never on the caller's, and never twice at the same time. */
typedef char* (*TavoEmbeddingCallback)(const char* text);

/* Registers `callback` and starts the engine's worker thread. After every commit the engine sends
 * the recent committed texts and the candidates last shown to the worker, which asks `callback`
 * for vectors and rewards candidates (of two or more characters) that point the same way as the
 * context; returns at once. Only the first registration on an engine counts. Nothing happens when
 * `engine` or `callback` is NULL. tavo_engine_free waits until the worker has finished the
 * requests already sent, so `callback` must stay callable until then. */
TAVO_API void tavo_engine_register_embedding(TavoEngine* engine,
                                             TavoEmbeddingCallback callback) TAVO_NOEXCEPT;

/* ---- Learning ----
 * Learning changes memory only and marks the engine dirty; the next flush writes it. The one
 * exception: a commit deletes the text's stored blacklist row at once (errors ignored). Nothing is
 * reported back; on bad arguments nothing changes. */

/* Learns from a committed `text` typed with no known letters: counts it and continues the
 * context. Nothing happens when `engine` or `text` is NULL or `text` is not UTF-8. */
TAVO_API void tavo_engine_commit(TavoEngine* engine, const char* text) TAVO_NOEXCEPT;

/* Learns from a committed `text`: its count and recency; for one character, the reading it was
 * typed with (`pinyin`, else the first syllable of `input`); how often `text` follows the typed
 * letters `input`; for a new word of two syllables, a user word; for a new phrase of three or
 * more syllables, the lexicon words it is made of and the pairs between them. Non-zero
 * `update_context` makes it the newest entry of the context (of at most 30 texts). `pinyin` and
 * `input` may be NULL (a text that is not UTF-8 counts as NULL). Nothing happens when `engine` or
 * `text` is NULL or `text` is not UTF-8. */
TAVO_API void tavo_engine_commit_with_pinyin(TavoEngine* engine, const char* text,
                                             const char* pinyin, const char* input,
                                             int update_context) TAVO_NOEXCEPT;

/* As tavo_engine_commit_with_pinyin; a new phrase of three to eight characters also becomes a
 * user word when `solidify` is non-zero, or when it has now been committed for the same `input`
 * as often as the automatic threshold says. */
TAVO_API void tavo_engine_commit_with_solidify(TavoEngine* engine, const char* text,
                                               const char* pinyin, const char* input,
                                               int update_context, int solidify) TAVO_NOEXCEPT;

/* Makes `text` a user word read as `pinyin` (e.g. "ni hao" or "nihao"), counts it, takes it off
 * the in-memory blacklist and makes it the newest context entry. Texts of fewer than two
 * characters or with a Latin letter, and a blank `pinyin`, change nothing. A text of more than
 * three characters is announced on standard error, since it is kept whole. Nothing happens when
 * any argument is NULL or a text is not UTF-8. */
TAVO_API void tavo_engine_learn(TavoEngine* engine, const char* text,
                                const char* pinyin) TAVO_NOEXCEPT;

/* Adds `weight` (negative subtracts, modulo 2^32; 0 does nothing) to the count of `next` following
 * `prev`. Nothing happens when any pointer is NULL, a text is not UTF-8 or a text is empty. */
TAVO_API void tavo_engine_record_bigram_weighted(TavoEngine* engine, const char* prev,
                                                 const char* next, int weight) TAVO_NOEXCEPT;

/* Scales every learned count and input mapping down to 7/8 (rounded, never below 1) and sets the
 * cap on word-pair counts from the largest one. Meant to run before every flush. NULL is
 * ignored. */
TAVO_API void tavo_engine_recompute_modulators(TavoEngine* engine) TAVO_NOEXCEPT;

/* Commits of the same phrase for the same typed letters that make it a user word; 0 (the default)
 * switches this off. NULL is ignored. */
TAVO_API void tavo_engine_set_auto_solidify_threshold(TavoEngine* engine,
                                                      uint32_t threshold) TAVO_NOEXCEPT;

/* Whether commits learn which text follows which typed letters (default on). NULL is ignored. */
TAVO_API void tavo_engine_set_input_mapping_enabled(TavoEngine* engine,
                                                    int enabled) TAVO_NOEXCEPT;

/* Removes `text` for good: from both lexicons, the learned counts, readings, word pairs, input
 * mappings and user words, and puts it on the blacklist, so that it is no longer proposed until
 * it is committed or taught again. With a database the blacklist row is written and the text's
 * system-dictionary and input-mapping rows are deleted at once (errors ignored); a user word's row
 * goes at the next flush. Nothing happens when `engine` or `text` is NULL or `text` is not UTF-8. */
TAVO_API void tavo_engine_remove(TavoEngine* engine, const char* text) TAVO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TAVOCORE_H */
