#pragma once
// An engine over a database file: opening loads the lexicon and every kind of learned state into
// memory; from then on the engine works on memory only, and `flush` writes what changed in a fixed
// sequence of batches, one transaction each. Without a store every operation here does nothing
// and succeeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "lexicon/dict.h"
#include "storage/storage.h"

namespace tavo::core {

// Opens (creating if missing) and migrates the database at `path` and builds an engine over it.
// Fails only when the file cannot be opened, configured or migrated, or the system dictionary
// cannot be read; unreadable learned tables start empty.
Result<Engine> new_with_db(const std::string& path);

// Writes, in one transaction, the pending user words and how the learned counts, per-reading
// counts, word pairs and input mappings changed since this engine last read or wrote them, as
// increments and deletions: what another process over the same file wrote meanwhile is kept.
// All or nothing: on error nothing was written, everything stays pending and a line on standard
// error says why. If the file was removed or replaced, the flush writes to the file now at the
// path.
Status flush(Engine& engine);

// A user word as the table keeps it: its reading and its learned count, 1 before it has one.
UserWordRow user_word_row(const Engine& engine, std::string text, std::string reading);

// The first batches of `flush`: pending user-word deletions, then upserts. What fails stays
// pending.
Status write_pending_user_words(Engine& engine);

// Learned data awaits a flush.
bool is_dirty(const Engine& engine);

// Rebuilds both tries from the system table (the built-in lexicon when it is empty), then adds
// the user words back. On error the old tries stay.
Status reload_tavodict(Engine& engine);

// Flattens the stored frequencies once (after a built-in sync) and reloads the tries; returns the
// number of rows flattened, 0 when nothing was flattened or on error.
std::size_t flatten_freq_and_reload(Engine& engine);

// Re-reads user words and input mappings after the user_words table changed in bulk. Word pairs,
// per-reading counts and the counts of other texts are kept; user words take their count from
// the table. The result differs from the tables, so the engine is left dirty. Pending user-word
// edits are dropped: a bulk change writes them first (`write_pending_user_words`).
Status reload_user_state(Engine& engine);

}  // namespace tavo::core
