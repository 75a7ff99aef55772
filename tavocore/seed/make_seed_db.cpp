// tavo-make-seed-db <seed_dictionary.tsv> <out.db>: builds the seed database that a first start
// copies, through the engine's own store code so that its schema cannot drift.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sqlite3.h>

#include "engine/working_lexicon.h"
#include "storage/sqlite.h"
#include "storage/storage.h"
#include "text/utf8.h"

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "tavo-make-seed-db: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavo-make-seed-db <seed_dictionary.tsv> <out.db>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + argv[1]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!tavo::core::utf8::is_valid(text)) return fail("the seed dictionary is not UTF-8");

    // Built next to the target and renamed over it, so a failed build never leaves half a file.
    std::filesystem::path out(argv[2]);
    std::filesystem::path scratch = out;
    scratch += ".building";
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(scratch.string() + suffix, ec);
    }
    {
        auto store = tavo::core::Storage::open(scratch.string());
        if (!store.ok())
            return fail("cannot create " + scratch.string() + ": " + store.error().message);
        auto imported = store->import_tavodict_tsv(text, true);
        if (!imported.ok()) return fail("import failed: " + imported.error().message);
        // Our frequencies are final: the one-time four-tier flattening must leave them alone.
        auto flagged = store->mark_freq_flattened();
        if (!flagged.ok())
            return fail("cannot mark the frequencies final: " + flagged.error().message);
        // Building the lexicon once keeps its image in the file, so that a first start opens as
        // fast as any later one.
        auto lexicon = tavo::core::load_system_trie(*store);
        if (!lexicon.ok()) return fail("cannot build the lexicon: " + lexicon.error().message);
        // Every start compares the seed's content hash with the one last synced; kept here, it
        // is read instead of computed over every row.
        auto hashed = store->keep_tavodict_content_hash();
        if (!hashed.ok()) return fail("cannot keep the content hash: " + hashed.error().message);
        std::printf("tavo-make-seed-db: %zu words into %s\n", imported.value(), argv[2]);
    }
    {
        // The seed is only ever opened read-only; in WAL mode such an open would leave -wal and
        // -shm files beside it, so it ships in rollback-journal mode.
        auto conn = tavo::core::sqlite::Connection::open(scratch.string(), SQLITE_OPEN_READWRITE);
        if (!conn.ok() || !conn->execute_batch("PRAGMA journal_mode=DELETE; VACUUM;").ok()) {
            return fail("cannot finish " + scratch.string());
        }
    }
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(out.string() + suffix, ec);
    std::filesystem::rename(scratch, out, ec);
    if (ec) return fail("cannot move the database into place: " + ec.message());
    return 0;
}
