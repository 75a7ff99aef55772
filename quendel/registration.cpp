#include "registration.h"

#include <cstdio>
#include <string>

namespace quendel {

namespace {

std::string format(const char* pattern, const std::string& id, int code) {
    const int size = std::snprintf(nullptr, 0, pattern, id.c_str(), code);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, id.c_str(), code);
    return text;
}

std::vector<InputSource> ours(InputSources& sources) {
    std::vector<InputSource> found;
    for (InputSource& source : sources.list()) {
        if (source.id.find(kMatchingWord) != std::string::npos) found.push_back(std::move(source));
    }
    return found;
}

int unregister(InputSources& sources, std::ostream& out) {
    int status = 0;
    for (const InputSource& source : ours(sources)) {
        const int code = sources.disable(source.id);
        out << format("  Disable %s → %d\n", source.id, code);
        if (code != 0) status = 1;
    }
    return status;
}

}  // namespace

int run(const std::vector<std::string>& args, const Connect& connect, const Waits& waits,
        std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "用法: quendel <app-path>\n";
        return 1;
    }
    const std::unique_ptr<InputSources> service = connect();
    if (!service) {
        err << "quendel: the input source service does not answer\n";
        return 1;
    }
    InputSources& sources = *service;
    if (args.front() == "--unregister") return unregister(sources, out);

    if (const int code = sources.register_app(args.front()); code != 0) {
        char line[128];
        std::snprintf(line, sizeof line, "TISRegisterInputSource 失败: %d（继续尝试 enable）\n",
                      code);
        err << line;
    }

    std::vector<InputSource> collected;
    for (int listing = 0; listing < waits.max_listings; ++listing) {
        if (waits.before_listing) waits.before_listing();
        collected = ours(sources);
        if (collected.size() >= waits.enough) break;
    }

    std::size_t processed = 0;
    for (InputSource& source : collected) {
        if (!source.enabled) {
            const int code = sources.enable(source.id);
            out << format("  Enable %s → %d\n", source.id, code);
            source.enabled = code == 0;
        }
        if (!source.enabled) continue;
        if (source.select_capable) {
            out << format("  Select %s → %d\n", source.id, sources.select(source.id));
        }
        ++processed;
    }
    char summary[128];
    std::snprintf(summary, sizeof summary, "TIS 已处理 %zu 个 tavo 输入源（共匹配 %zu 个）\n",
                  processed, collected.size());
    out << summary;
    return processed >= 1 ? 0 : 1;
}

}  // namespace quendel
