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

#include <stddef.h>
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
 * and closed again; needs no engine, never creates the file and never writes to it. -1 when
 * `path` is NULL or not UTF-8, or the file cannot be opened or counted (missing, not a
 * database, no such table). Counts beyond INT32_MAX are reported as INT32_MAX. */
TAVO_API int32_t tavo_engine_tavodict_count_at_path(const char* path) TAVO_NOEXCEPT;

/* The per-user folders, one for each kind of file, after the XDG base directories. Each is
 * "$XDG_<KIND>_HOME/tavo", or "$HOME/<default>/tavo" when that variable is unset, empty or not an
 * absolute path; NULL when neither gives a folder. None is created here. Their files are private
 * to the user (folders 0700, files 0600).
 *
 * The database "tavo.db", its backups and the ranker weights: XDG_DATA_HOME, default
 * ".local/share". Earlier versions kept every per-user file here. */
TAVO_API char* tavo_engine_user_folder(void) TAVO_NOEXCEPT;
/* The preferences: XDG_CONFIG_HOME, default ".config". */
TAVO_API char* tavo_engine_user_config_folder(void) TAVO_NOEXCEPT;
/* The logs, among them the engine's panic log "tavocore-panic.log": XDG_STATE_HOME, default
 * ".local/state". */
TAVO_API char* tavo_engine_user_state_folder(void) TAVO_NOEXCEPT;

/* Places a private copy (mode 0600) of the database file `seed` at `path` unless something is
 * already there, which is never replaced. The folder of `path` is created (0700) as needed. The
 * copy is written as "<path>.copying", never through a symbolic link found under that name, and
 * moved into place only when whole, so an interrupted copy is never opened as a database; two
 * processes copying at once leave one copy. 1 when copied, 0 when `path` existed, -1 when either
 * text is NULL, not UTF-8 or empty, or the copy failed (nothing is left behind; errno says why, as
 * ENOSPC for a full disk). */
TAVO_API int tavo_engine_copy_seed_database(const char* seed, const char* path) TAVO_NOEXCEPT;

/* ---- Candidates for typed letters ---- */

/* The longest typed input, in bytes, that the candidate and syllable functions below accept;
 * longer input gets the function's failure value (NULL or 0), as a NULL input would, so that no
 * keystroke costs more than a bounded time. A front end stops a composition at this length. */
#define TAVO_MAX_INPUT_BYTES 256

/* The ranked candidates for the typed letters `input` as a JSON array, e.g.
 * [{"text":"你好","freq":1500,"pinyin":"ni hao"}]; the flags "is_correction", "is_sentence" and
 * "is_guess" appear (as true) only when set. "[]" when there is none. NULL when `engine` or
 * `input` is NULL, or `input` is not UTF-8 or longer than TAVO_MAX_INPUT_BYTES. Remembers the
 * first 20 texts as the last shown. */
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

/* Number of syllables (letters, for an abbreviation) in `input`; 0 on bad arguments. Here and in
 * the functions of this section, an input longer than TAVO_MAX_INPUT_BYTES is a bad argument. */
TAVO_API size_t tavo_engine_syllable_count(TavoEngine* engine, const char* input) TAVO_NOEXCEPT;

/* Byte length of the start of `input` that spells its first `count` syllables (the whole length
 * when it has no more); 0 on bad arguments or when `count` is 0. */
TAVO_API size_t tavo_engine_syllable_prefix_len(TavoEngine* engine, const char* input,
                                                size_t count) TAVO_NOEXCEPT;

/* Byte length of the start of `input` that the candidate reading `pinyin` (syllables separated by
 * spaces, as in the candidate JSON) spells: each syllable typed in full, cut short (an initial, zh,
 * ch or sh, a half-typed syllable), in a fuzzy spelling of the engine's settings, or with v for u;
 * apostrophes before a syllable, and after the last one when letters follow, are counted in. A
 * reading that goes on past the end of `input` (a completion) spells all of it but the
 * apostrophes it ends with. 0 on bad arguments or when the reading does not spell the start of
 * `input`. */
TAVO_API size_t tavo_engine_reading_prefix_len(TavoEngine* engine, const char* input,
                                               const char* pinyin) TAVO_NOEXCEPT;

/* ---- Input correction settings (NULL engine ignored) ---- */

/* Most correction candidates added for one input; values above 20 are stored as 20. */
TAVO_API void tavo_engine_set_max_corrections(TavoEngine* engine, uint32_t count) TAVO_NOEXCEPT;
/* Master switch of input correction (default on). */
TAVO_API void tavo_engine_set_smart_correction_enabled(TavoEngine* engine,
                                                       int enabled) TAVO_NOEXCEPT;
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

/* Chooses where whole-sentence guesses come from: 0, the default, the one-sentence decoder; 1, the
 * statistical sentence model, which offers up to three distinct sentences, the likeliest first,
 * scored by word frequency, part-of-speech links and what the user taught. Commit learning splits
 * phrases with the decoder either way. Other values of `model` and a NULL `engine` change
 * nothing. */
TAVO_API void tavo_engine_set_sentence_model(TavoEngine* engine, int model) TAVO_NOEXCEPT;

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

/* As tavo_engine_commit_with_pinyin; a new phrase (three or more syllables, at most eight
 * characters) also becomes a user word when `solidify` is non-zero, or when it has now been
 * committed for the same `input` as often as the automatic threshold says. */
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
TAVO_API void tavo_engine_set_input_mapping_enabled(TavoEngine* engine, int enabled) TAVO_NOEXCEPT;

/* Removes `text` for good: from both lexicons, the learned counts, readings, word pairs, input
 * mappings and user words, and puts it on the blacklist, so that it is no longer proposed until
 * it is committed or taught again. With a database the blacklist row is written and the text's
 * system-dictionary and input-mapping rows are deleted at once (errors ignored); a user word's row
 * goes at the next flush. Nothing happens when `engine` or `text` is NULL or `text` is not UTF-8.
 */
TAVO_API void tavo_engine_remove(TavoEngine* engine, const char* text) TAVO_NOEXCEPT;

/* ---- Engine over a database ---- */

/* A new engine over the SQLite database at `path`, created (with its tables) if missing. The
 * lexicon comes from the system dictionary table, or from the built-in lexicon while that table
 * is empty; all learned data is loaded into memory. NULL when `path` is NULL or not UTF-8, or the
 * file cannot be opened, configured or read (a file that fails is left in its journal mode). An
 * open needs another process's write lock only to migrate or clean the file, and then waits for
 * it at most about 2 s. A new engine reports dirty. Free it with tavo_engine_free, which closes
 * the database without flushing. */
TAVO_API TavoEngine* tavo_engine_new_with_db(const char* path) TAVO_NOEXCEPT;

/* Writes what was learned since the last flush to the database in one transaction: all of it or
 * none. Counts are written as increments, so several processes may share one database and each
 * keeps what the others learned. Waits at most about 2 s for another process's write lock.
 * 0 on success, also for NULL, an engine without a database, or nothing to write; -1 when
 * nothing could be written (the database is locked, full, read-only...; a line on standard error
 * says why, and everything is kept in memory for the next flush); -2 on an internal failure,
 * which is also appended to the panic log. If the file was removed or replaced since the engine
 * opened it, the flush writes to the file now at the path, creating it when missing. */
TAVO_API int32_t tavo_engine_flush(TavoEngine* engine) TAVO_NOEXCEPT;

/* Whether learned data awaits a flush; 0 for NULL. */
TAVO_API int tavo_engine_is_dirty(TavoEngine* engine) TAVO_NOEXCEPT;

/* Rebuilds the lexicon from the system dictionary table, user words added back. 0 on success or
 * without a database; -1 for NULL or on error, when the old lexicon stays. */
TAVO_API int32_t tavo_engine_reload_tavodict_dict(TavoEngine* engine) TAVO_NOEXCEPT;

/* Once per database, after a built-in sync was recorded: flattens the stored system frequencies
 * to four tiers and reloads the lexicon. Returns the rows flattened; 0 for NULL, without a
 * database, when there was nothing to do, or on error. */
TAVO_API int64_t tavo_engine_flatten_freq_and_reload(TavoEngine* engine) TAVO_NOEXCEPT;

/* Rewrites scrambled system frequencies in plain form, once. 1 after a conversion; 0 without a
 * database, when the database was plain, or on error; -1 for NULL. */
TAVO_API int32_t tavo_engine_decrypt_db_if_needed(TavoEngine* engine) TAVO_NOEXCEPT;

/* ---- System dictionary table ---- */

/* Adds a system word (replacing the row with the same word and reading) to the table and the
 * lexicon. 0 on success; -1 when a text is NULL, empty or not UTF-8, without a database, or on
 * error. */
TAVO_API int32_t tavo_engine_add_tavodict_word(TavoEngine* engine, const char* word,
                                               const char* pinyin, int64_t freq) TAVO_NOEXCEPT;

/* Changes the row (`old_word`, `old_pinyin`) into (`new_word`, `new_pinyin`, `freq`); every
 * reading of the old word leaves the lexicon. 0 on success, also when no row matched; -1 as for
 * tavo_engine_add_tavodict_word (the new texts must not be empty). */
TAVO_API int32_t tavo_engine_update_tavodict_word(TavoEngine* engine, const char* old_word,
                                                  const char* old_pinyin, const char* new_word,
                                                  const char* new_pinyin,
                                                  int64_t freq) TAVO_NOEXCEPT;

/* Deletes the row (`word`, `pinyin`) and every reading of `word` from the lexicon until the next
 * reload. 0 on success; -1 for a NULL or non-UTF-8 argument, without a database, or on error. */
TAVO_API int32_t tavo_engine_delete_tavodict_word(TavoEngine* engine, const char* word,
                                                  const char* pinyin) TAVO_NOEXCEPT;

/* One page of system words by descending frequency, as [{"text":…,"pinyin":…,"freq":…}].
 * `filter` (may be NULL) keeps words whose text or reading contains it literally. "[]" without a
 * database or on error; NULL for a NULL engine or a `filter` that is not UTF-8. */
TAVO_API char* tavo_engine_get_tavodict_words(TavoEngine* engine, const char* filter,
                                              uint64_t limit, uint64_t offset) TAVO_NOEXCEPT;

/* Number of system words; -1 for NULL, without a database or on error. */
TAVO_API int32_t tavo_engine_tavodict_count(TavoEngine* engine) TAVO_NOEXCEPT;

/* Number of system words matching `filter` (NULL: all), as tavo_engine_get_tavodict_words
 * filters; -1 for a NULL engine, a `filter` that is not UTF-8, without a database or on error. */
TAVO_API int32_t tavo_engine_tavodict_word_count(TavoEngine* engine,
                                                 const char* filter) TAVO_NOEXCEPT;

/* Whether the system table must be synchronised with the seed database at `seed_path`: 1 when
 * no sync was recorded or the seed changed since; 0 otherwise, on any error or without a
 * database. */
TAVO_API int tavo_engine_check_tavodict_sync_needed(TavoEngine* engine,
                                                    const char* seed_path) TAVO_NOEXCEPT;

/* Adds the seed database's rows that the system table lacks (rows it has are left as they are)
 * and records the sync. The lexicon picks them up at the next reload. 0 when the sync ran, -1
 * otherwise. */
TAVO_API int32_t tavo_engine_sync_tavodict(TavoEngine* engine, const char* seed_path) TAVO_NOEXCEPT;

/* ---- Dictionary texts and user words ---- */

/* The system table as tab-separated text: word, reading, stored frequency, primary mark (1/0)
 * per line, highest frequency first, lines joined by line feeds. The empty text without a
 * database or on error; NULL for NULL. */
TAVO_API char* tavo_engine_export_tavodict_dict(TavoEngine* engine) TAVO_NOEXCEPT;

/* Imports tab-separated system words, then rebuilds the lexicon. Lines beginning with # and
 * empty lines are skipped; a header line naming simplified, pinyin, freq, is_primary sets the
 * columns, otherwise they are guessed from the first line; a later line replaces an earlier one
 * with the same word and reading; a missing or non-positive frequency is estimated. A non-zero
 * `overwrite` empties the table first. All or nothing: on error the table and the lexicon stay
 * as they were. Returns the rows imported; 0 without a database; -1 for a NULL or non-UTF-8
 * argument or on error. */
TAVO_API int32_t tavo_engine_import_tavodict_dict(TavoEngine* engine, const char* text,
                                                  int overwrite) TAVO_NOEXCEPT;

/* The reading of `text`, syllables separated by single spaces, for a word that arrives without
 * one: the lexicon's most frequent reading of the text when it holds it; otherwise the text is
 * cut from the left into the longest words the lexicon holds (at most 8 characters each), each
 * read as the lexicon most often reads it, so a lone polyphonic character takes its most
 * frequent reading. NULL for NULL, an empty or non-UTF-8 text, or a character the lexicon has no
 * reading for. */
TAVO_API char* tavo_engine_reading_for_text(TavoEngine* engine, const char* text) TAVO_NOEXCEPT;

/* User words as "text\treading\tcount\n" lines by text; the empty text when there are none;
 * NULL for NULL. */
TAVO_API char* tavo_engine_export_user_dict(TavoEngine* engine) TAVO_NOEXCEPT;

/* Imports user words from text, reading and count lines (count 1 when missing or unreadable).
 * A non-zero `merge` keeps existing words (and their readings) and adds the counts; otherwise
 * the user words are replaced. With a database the rows are written at once; returns the words
 * imported. Without one, returns the number of user words. -1 for a NULL or non-UTF-8 argument or
 * on error. Words whose text or reading holds a control character (NUL, tab, line feed...) or is
 * longer than 4096 bytes are refused by every function that adds words; an import skips them, keeps
 * the rest and says how many it skipped in a line on standard error. */
TAVO_API int32_t tavo_engine_import_user_dict(TavoEngine* engine, const char* text,
                                              int merge) TAVO_NOEXCEPT;

/* Imports user words from a JSON array of {"text":…,"pinyin":…,"freq":…} objects (freq optional,
 * default 1); objects without text or pinyin, or with a control character in either or
 * one longer than 4096 bytes, are skipped (standard error says how many). A non-zero `merge` adds
 * to existing words; otherwise they are replaced ("[]" removes them all). Text that is not a JSON
 * array changes nothing. Written at the next flush. Nothing happens for NULL or non-UTF-8 input. */
TAVO_API void tavo_engine_import_user_words(TavoEngine* engine, const char* json,
                                            int merge) TAVO_NOEXCEPT;

/* User words as [{"text":…,"pinyin":…,"freq":…}] by text; "[]" when there are none; NULL for
 * NULL. */
TAVO_API char* tavo_engine_get_user_words(TavoEngine* engine) TAVO_NOEXCEPT;

/* Makes `text` a user word read as `pinyin` with `count` (negative counts as 0); written at the
 * next flush. Nothing happens for a NULL or non-UTF-8 argument. */
TAVO_API void tavo_engine_update_user_word(TavoEngine* engine, const char* text, const char* pinyin,
                                           int count) TAVO_NOEXCEPT;

/* Deletes a user word (its row goes at the next flush) and its learned count; the text leaves
 * the lexicon until its next rebuild, even when it is a system word. */
TAVO_API void tavo_engine_delete_user_word(TavoEngine* engine, const char* text) TAVO_NOEXCEPT;

/* Deletes every user word and forgets all learned counts, word pairs and recency; the tables
 * follow at the next flush. NULL is ignored. */
TAVO_API void tavo_engine_clear_user_words(TavoEngine* engine) TAVO_NOEXCEPT;

/* Deletes one-character user words from the database at once and re-reads the user words.
 * Returns the rows removed; 0 without a database or on error; -1 for NULL. */
TAVO_API int32_t tavo_engine_cleanup_single_char_user_words(TavoEngine* engine) TAVO_NOEXCEPT;

/* Forgets the learned input mappings; the table follows at the next flush. NULL is ignored. */
TAVO_API void tavo_engine_clear_input_mappings(TavoEngine* engine) TAVO_NOEXCEPT;

/* The learned counts (system words included) as "text\tcount\n" lines by text; NULL for NULL. */
TAVO_API char* tavo_engine_save_user_dict(TavoEngine* engine) TAVO_NOEXCEPT;

/* Replaces the learned counts from "text\tcount" lines; lines without a tab, with an empty text
 * or a count that is 0 or unreadable are skipped. Every listed text of two or more characters
 * becomes a user word at the next flush. Nothing happens for NULL or non-UTF-8 input. */
TAVO_API void tavo_engine_load_user_dict(TavoEngine* engine, const char* text) TAVO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TAVOCORE_H */
