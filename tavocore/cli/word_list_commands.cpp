/*
 * Both commands run over the engine's user words through the dictimport readers and writers. An
 * import reads and applies the file in one importWords call, flushes the engine and prints the
 * report; an export writes the exported text through a temporary file, so the target is replaced
 * whole or not at all.
 */
#include "word_list_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tavo::cli {

int import_dictionary_file(TavoEngine* engine, const std::string& path,
                           dictimport::ImportMode mode) {
    const dictimport::ImportReport report =
        dictimport::importWords(engine, dictimport::readDictionaryFile(path), mode);
    if (report.error) {
        std::fprintf(stderr, "tavo-cli: %s: %s; nothing was imported\n", path.c_str(),
                     report.error->c_str());
        return 1;
    }
    // Flushing writes the imported words to the database; it runs only when the report holds no
    // error.
    tavo_engine_flush(engine);
    const bool overwrite = mode == dictimport::ImportMode::overwrite;
    std::printf("%s (%s): %zu words added, %zu already known (%s), %zu skipped\n", path.c_str(),
                report.encoding.c_str(), report.added, report.known,
                overwrite ? "replaced" : "counted once more", report.skippedCount());
    // The removed count is printed only in overwrite mode.
    if (overwrite) std::printf("  %zu earlier user words removed\n", report.removed);
    if (report.readFromLexicon > 0) {
        std::printf("  %zu words had no reading and were read as the lexicon reads them\n",
                    report.readFromLexicon);
    }
    for (const auto& [reason, n] : report.skipped) {
        std::printf("  skipped %zu: %s\n", n, reason.c_str());
    }
    // For example 0 added, 0 known and 3 skipped returns 1; a file with no words and no skipped
    // lines returns 0.
    return report.added + report.known > 0 || report.skippedCount() == 0 ? 0 : 1;
}

int export_word_list(TavoEngine* engine, const std::string& path) {
    const dictimport::ExportedList list = dictimport::exportWordList(engine);
    // Written beside the target and renamed over it, so a failed write leaves the old file.
    const std::string partial = path + ".partial";
    {
        // An earlier .partial file left at this name is truncated.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << list.text;
        out.close();
        // Checked after close, so a failure while writing the last buffered bytes counts too.
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(partial, ec);
            std::fprintf(stderr, "tavo-cli: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::error_code ec;
    // The partial file sits in the target's folder, so the rename stays within one file system and
    // replaces the target in one step.
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        // The rename's error code is reused; a failing remove is ignored.
        std::filesystem::remove(partial, ec);
        std::fprintf(stderr, "tavo-cli: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu words exported", path.c_str(), list.words);
    if (list.skipped > 0)
        std::printf(", %zu left out (no reading known, or a space in the word)", list.skipped);
    std::printf("\n");
    return 0;
}

}  // namespace tavo::cli
