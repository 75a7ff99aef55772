// tavo-embedding-eval <vectors> <relatedness table>: the share of table rows (anchor, closer,
// farther) that the embedding provider orders right, with every row that it gets wrong. Rows
// are texts of three-byte (CJK) characters.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/char_vectors.h"

namespace {

double cosine(const std::vector<double>& a, const std::vector<double>& b) {
    double dot = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) dot += a[i] * b[i];
    return dot;  // both are unit length
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <vectors> <relatedness table>\n", argv[0]);
        return 2;
    }
    auto provider = tavo::fe::CharVectorEmbedding::load(argv[1]);
    std::ifstream table(argv[2]);
    if (!provider || !table) {
        std::fprintf(stderr, "cannot read the vectors or the table\n");
        return 1;
    }
    int rows = 0;
    int right = 0;
    // Rows whose closer word shares no character with the anchor: the hard part of the table.
    int disjointRows = 0;
    int disjointRight = 0;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string anchor, closer, farther;
        if (!std::getline(fields, anchor, '\t') || !std::getline(fields, closer, '\t') ||
            !std::getline(fields, farther, '\t')) {
            continue;
        }
        auto a = provider->vectorFor(anchor);
        auto c = provider->vectorFor(closer);
        auto f = provider->vectorFor(farther);
        ++rows;
        double near = a && c ? cosine(*a, *c) : -2;
        double far = a && f ? cosine(*a, *f) : -2;
        bool disjoint = true;
        for (std::size_t i = 0; i + 3 <= anchor.size(); i += 3) {
            if (closer.find(anchor.substr(i, 3)) != std::string::npos) disjoint = false;
        }
        disjointRows += disjoint;
        if (near > far) {
            ++right;
            disjointRight += disjoint;
        } else {
            std::printf("wrong: %s %s %.3f  %s %.3f\n", anchor.c_str(), closer.c_str(), near,
                        farther.c_str(), far);
        }
    }
    std::printf("%d of %d rows ordered right (%.1f%%)\n", right, rows,
                rows == 0 ? 0.0 : 100.0 * right / rows);
    std::printf("%d of %d rows without a shared character ordered right\n", disjointRight,
                disjointRows);
    return 0;
}
