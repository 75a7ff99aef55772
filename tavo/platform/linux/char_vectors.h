#pragma once
// Character vectors learned from which characters share words in our seed dictionary, and the
// file they are shipped in.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/embedding_provider.h"
#include "platform/user_paths.h"

namespace tavo::fe {

struct CharVectors {
    std::uint32_t dimensions = 0;
    struct Entry {
        float weight;               // how much the character says about a text (rare ones say more)
        std::vector<float> vector;  // unit length
    };
    std::unordered_map<char32_t, Entry> entries;
};

// Learns the vectors from dictionary lines "word TAB reading TAB frequency …": characters that
// appear in the same words get similar vectors. Deterministic: the same lines give the same
// vectors.
CharVectors learnCharVectors(std::istream& dictionary, std::uint32_t dimensions);

// The file: "TAVOCV1\n", dimensions and count as little-endian 32-bit integers, then per character
// its code point (32-bit), weight and vector (32-bit floats), in code point order.
bool writeCharVectors(const CharVectors& vectors, const std::filesystem::path& path);

// A text's vector is the weighted sum of its characters' vectors, scaled to unit length; texts
// without a known character have none. It captures what characters a text is made of and which
// words those characters build (医生 and 医院 point the same way, 医生 and 汽车 do not); it knows
// nothing of word order or of meaning beyond that.
//
// The vectors are looked up where the file holds them, mapped: only the pages of the characters
// asked for are ever read, so a process that keeps them all day does not hold megabytes it
// rarely touches. A value that is not a finite number makes its character unknown.
class CharVectorEmbedding final : public EmbeddingProvider {
  public:
    explicit CharVectorEmbedding(const CharVectors& vectors);
    ~CharVectorEmbedding() override;
    CharVectorEmbedding(const CharVectorEmbedding&) = delete;
    CharVectorEmbedding& operator=(const CharVectorEmbedding&) = delete;
    // The vectors of the file, or null when it is missing, of another format, or of a size its
    // counts do not give.
    static std::unique_ptr<CharVectorEmbedding> load(const std::filesystem::path& path);
    // The vectors installed as the resource "char_vectors.bin", or null with `whyNot` saying
    // whether the file is missing or damaged, for the log.
    static std::unique_ptr<CharVectorEmbedding> loadInstalled(const UserPaths& paths,
                                                              std::string& whyNot);

    std::optional<std::vector<double>> vectorFor(std::string_view text) const override;

  private:
    CharVectorEmbedding() = default;
    // Takes the file's bytes; false when they are not a vector file.
    bool adopt(std::string_view bytes);
    // The record of `c`: its weight, then its vector; null when the file has none.
    const char* recordOf(char32_t c) const;

    std::string owned_;        // the bytes, when built from vectors in memory
    void* mapping_ = nullptr;  // or the file, mapped
    std::size_t mappedSize_ = 0;
    std::string_view records_;
    std::uint32_t dimensions_ = 0;
    std::size_t recordSize_ = 0;
};

}  // namespace tavo::fe
