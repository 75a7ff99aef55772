// tavo-make-char-vectors <seed dictionary TSV> <output>: the character vectors of the embedding
// provider, learned at build time from our own seed dictionary.
#include <cstdio>
#include <fstream>

#include "platform/linux/char_vectors.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed dictionary TSV> <output>\n", argv[0]);
        return 2;
    }
    std::ifstream dictionary(argv[1]);
    if (!dictionary) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // 128 dimensions keep the random projection's noise near 0.09 in cosine while the file
    // stays near 4 MB.
    tavo::fe::CharVectors vectors = tavo::fe::learnCharVectors(dictionary, 128);
    if (vectors.entries.empty() || !tavo::fe::writeCharVectors(vectors, argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
