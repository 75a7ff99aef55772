/*
 * Runs quendel's command line against any InputSources service. After connecting, `--unregister`
 * disables every source whose id contains kMatchingWord. Any other argument is treated as an app
 * path to register. Sources are then listed repeatedly until enough matching ones appear or the
 * tries run out, and each one is enabled and selected. Progress lines go to `out` and failures to
 * `err`, worded by the given framework texts.
 */
#include "registration.h"

#include <cstdio>
#include <string>

namespace quendel {

namespace {

// `pattern` takes the source's identifier and a code, and `detail` after them if it names one.
std::string format(const char* pattern, const std::string& id, int code,
                   const std::string& detail = {}) {
    // The first call measures the length. The second writes into size + 1 bytes, the extra byte
    // being the terminator the string keeps past its end. A pattern without a third `%s` ignores
    // `detail`.
    const int size = std::snprintf(nullptr, 0, pattern, id.c_str(), code, detail.c_str());
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, id.c_str(), code, detail.c_str());
    return text;
}

std::vector<InputSource> ours(InputSources& sources) {
    std::vector<InputSource> found;
    for (InputSource& source : sources.list()) {
        // An id with the word anywhere in it counts as ours.
        if (source.id.find(kMatchingWord) != std::string::npos) found.push_back(std::move(source));
    }
    return found;
}

int unregister(InputSources& sources, std::ostream& out) {
    int status = 0;
    for (const InputSource& source : ours(sources)) {
        const int code = sources.disable(source.id);
        out << format(kDisableFormat, source.id, code);
        if (code != 0) status = 1;
    }
    return status;
}

}  // namespace

int run(const std::vector<std::string>& args, const Connect& connect, const Waits& waits,
        std::ostream& out, std::ostream& err, const FrameworkTexts& texts,
        const std::string& log_file) {
    if (args.empty()) {
        err << kUsageText;
        return 1;
    }
    const std::unique_ptr<InputSources> service = connect();
    if (!service) {
        err << texts.no_service;
        return 1;
    }
    InputSources& sources = *service;
    if (args.front() == "--unregister") return unregister(sources, out);

    if (const int code = sources.register_app(args.front()); code != 0) {
        char line[128];
        std::snprintf(line, sizeof line, texts.register_failed_format, code);
        err << line;
    }

    std::vector<InputSource> collected;
    // With the defaults this lists up to 6 times and stops once 2 are found. The last listing is
    // kept even when it found fewer.
    for (int listing = 0; listing < waits.max_listings; ++listing) {
        if (waits.before_listing) waits.before_listing();
        collected = ours(sources);
        if (collected.size() >= waits.enough) break;
    }

    std::size_t processed = 0;
    for (InputSource& source : collected) {
        if (!source.enabled) {
            const int code = sources.enable(source.id);
            out << format(kEnableFormat, source.id, code);
            // Only a successful enable lets the source go on to selection and be counted.
            source.enabled = code == 0;
        }
        if (!source.enabled) continue;
        if (source.select_capable) {
            const int code = sources.select(source.id);
            out << format(kSelectFormat, source.id, code);
            if (code != 0) err << format(texts.select_failed_format, source.id, code, log_file);
        }
        // A failed select still counts as processed, since the source was enabled.
        ++processed;
    }
    char summary[128];
    // Output longer than 127 bytes is cut off.
    std::snprintf(summary, sizeof summary, texts.summary_format, processed, collected.size());
    out << summary;
    return processed >= 1 ? 0 : 1;
}

}  // namespace quendel
