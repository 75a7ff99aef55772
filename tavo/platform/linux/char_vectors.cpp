#include "platform/linux/char_vectors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

namespace tavo::fe {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[] = "TAVOCV1\n";

// Code points of valid UTF-8; nothing when the text is not UTF-8.
std::optional<std::vector<char32_t>> decode(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A fixed random ±1 per character and dimension: a random projection keeps dot products of the
// long sparse co-occurrence rows while making them short and dense.
float sign(char32_t c, std::uint32_t dimension) {
    std::uint64_t bits = splitmix64((static_cast<std::uint64_t>(c) << 8) ^ (dimension / 64));
    return ((bits >> (dimension % 64)) & 1) ? 1.0f : -1.0f;
}

void normalize(std::vector<float>& v) {
    double norm = 0;
    for (float x : v) norm += static_cast<double>(x) * x;
    norm = std::sqrt(norm);
    if (norm > 0) {
        for (float& x : v) x = static_cast<float>(x / norm);
    }
}

void put32(std::ostream& out, std::uint32_t value) {
    unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 4);
}

void putFloat(std::ostream& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put32(out, bits);
}

}  // namespace

CharVectors learnCharVectors(std::istream& dictionary, std::uint32_t dimensions) {
    // Co-occurrence within words, each word weighted by the logarithm of its frequency so that
    // the many rare entries do not drown the common ones.
    std::map<char32_t, std::map<char32_t, double>> together;
    std::map<char32_t, double> words;  // words holding the character, for its weight
    double wordCount = 0;
    std::string line;
    while (std::getline(dictionary, line)) {
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::size_t tab2 = line.find('\t', tab + 1);
        double freq = tab2 == std::string::npos ? 1 : std::atof(line.c_str() + tab2 + 1);
        auto chars = decode(std::string_view(line).substr(0, tab));
        if (!chars || chars->empty()) continue;
        if (!std::all_of(chars->begin(), chars->end(), isHan)) continue;
        wordCount += 1;
        std::vector<char32_t> distinct = *chars;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (char32_t c : distinct) words[c] += 1;
        if (distinct.size() < 2) continue;
        double weight = std::log2(2 + std::max(0.0, freq));
        for (char32_t a : distinct) {
            for (char32_t b : distinct) {
                if (a != b) together[a][b] += weight;
            }
        }
    }

    // Positive pointwise mutual information with the context distribution smoothed (power 0.75),
    // which keeps rare context characters from looking more telling than they are.
    std::map<char32_t, double> contextMass;
    for (const auto& [a, row] : together) {
        for (const auto& [b, count] : row) contextMass[b] += std::pow(count, 0.75);
    }
    double smoothedTotal = 0;
    for (const auto& [b, mass] : contextMass) smoothedTotal += mass;

    CharVectors result;
    result.dimensions = dimensions;
    for (const auto& [c, inWords] : words) {
        std::vector<float> vector(dimensions, 0.0f);
        auto row = together.find(c);
        double rowTotal = 0;
        if (row != together.end()) {
            for (const auto& [b, count] : row->second) rowTotal += count;
            for (const auto& [b, count] : row->second) {
                double pmi = std::log((count / rowTotal) / (contextMass[b] / smoothedTotal));
                if (pmi <= 0) continue;
                for (std::uint32_t d = 0; d < dimensions; ++d) {
                    vector[d] += static_cast<float>(pmi) * sign(b, d);
                }
            }
        }
        // The character itself as one more context, so that texts sharing a character are close
        // and a character is close to the characters it forms words with.
        double self = 0;
        for (float x : vector) self += static_cast<double>(x) * x;
        self = std::max(1.0, std::sqrt(self));
        for (std::uint32_t d = 0; d < dimensions; ++d) {
            vector[d] += static_cast<float>(self) * sign(c, d);
        }
        normalize(vector);
        float weight = static_cast<float>(std::log((wordCount + 1) / inWords));
        result.entries.emplace(c, CharVectors::Entry{std::max(weight, 0.1f), std::move(vector)});
    }
    return result;
}

namespace {

void putCharVectors(const CharVectors& vectors, std::ostream& out) {
    out.write(kMagic, sizeof kMagic - 1);
    put32(out, vectors.dimensions);
    put32(out, static_cast<std::uint32_t>(vectors.entries.size()));
    std::vector<char32_t> order;
    for (const auto& [c, entry] : vectors.entries) order.push_back(c);
    std::sort(order.begin(), order.end());
    for (char32_t c : order) {
        const auto& entry = vectors.entries.at(c);
        put32(out, c);
        putFloat(out, entry.weight);
        for (float x : entry.vector) putFloat(out, x);
    }
}

std::uint32_t u32At(const char* at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

float floatAt(const char* at) {
    const std::uint32_t bits = u32At(at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

constexpr std::size_t kHeaderSize = sizeof kMagic - 1 + 8;

}  // namespace

bool writeCharVectors(const CharVectors& vectors, const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    putCharVectors(vectors, out);
    out.close();
    return static_cast<bool>(out);
}

CharVectorEmbedding::CharVectorEmbedding(const CharVectors& vectors) {
    std::ostringstream bytes;
    putCharVectors(vectors, bytes);
    owned_ = std::move(bytes).str();
    adopt(owned_);
}

CharVectorEmbedding::~CharVectorEmbedding() {
    if (mapping_ != nullptr) ::munmap(mapping_, mappedSize_);
}

bool CharVectorEmbedding::adopt(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, sizeof kMagic - 1) != kMagic) return false;
    const std::uint32_t dimensions = u32At(bytes.data() + sizeof kMagic - 1);
    const std::uint64_t count = u32At(bytes.data() + sizeof kMagic + 3);
    if (dimensions == 0 || dimensions > 4096 || count > 0x110000) return false;
    const std::size_t recordSize = 8 + 4 * std::size_t{dimensions};
    if (bytes.size() - kHeaderSize != count * recordSize) return false;
    dimensions_ = dimensions;
    recordSize_ = recordSize;
    records_ = bytes.substr(kHeaderSize);
    return true;
}

const char* CharVectorEmbedding::recordOf(char32_t c) const {
    // Records are in code point order: a binary search reads a few pages, never the file.
    std::size_t low = 0;
    std::size_t high = recordSize_ == 0 ? 0 : records_.size() / recordSize_;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const char* record = records_.data() + mid * recordSize_;
        const char32_t at = u32At(record);
        if (at == c) return record + 4;
        if (at < c) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}

std::unique_ptr<CharVectorEmbedding> CharVectorEmbedding::load(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        mapped =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    std::unique_ptr<CharVectorEmbedding> embedding(new CharVectorEmbedding());
    embedding->mapping_ = mapped;
    embedding->mappedSize_ = static_cast<std::size_t>(st.st_size);
    if (!embedding->adopt({static_cast<const char*>(mapped), embedding->mappedSize_}) ||
        embedding->records_.empty()) {
        return nullptr;
    }
    // Look-ups jump about the file; reading ahead would only fill memory.
    ::madvise(mapped, embedding->mappedSize_, MADV_RANDOM);
    return embedding;
}

std::unique_ptr<CharVectorEmbedding> CharVectorEmbedding::loadInstalled(const UserPaths& paths,
                                                                        std::string& whyNot) {
    std::optional<fs::path> path = paths.resource("char_vectors.bin");
    if (!path) {
        whyNot = "未安装字向量文件 char_vectors.bin";
        return nullptr;
    }
    std::unique_ptr<CharVectorEmbedding> provider = load(*path);
    if (!provider) whyNot = "字向量文件 " + path->string() + " 已损坏或格式不符";
    return provider;
}

std::optional<std::vector<double>> CharVectorEmbedding::vectorFor(std::string_view text) const {
    auto chars = decode(text);
    if (!chars) return std::nullopt;
    std::vector<double> sum(dimensions_, 0.0);
    std::vector<double> one(dimensions_);
    bool known = false;
    for (char32_t c : *chars) {
        const char* record = recordOf(c);
        if (record == nullptr) continue;
        const float weight = floatAt(record);
        bool finite = std::isfinite(weight);
        for (std::uint32_t d = 0; finite && d < dimensions_; ++d) {
            const float x = floatAt(record + 4 + 4 * std::size_t{d});
            finite = std::isfinite(x);
            one[d] = static_cast<double>(weight) * x;
        }
        if (!finite) continue;
        known = true;
        for (std::uint32_t d = 0; d < dimensions_; ++d) sum[d] += one[d];
    }
    if (!known) return std::nullopt;
    double norm = 0;
    for (double x : sum) norm += x * x;
    norm = std::sqrt(norm);
    if (!(norm > 0)) return std::nullopt;
    for (double& x : sum) x /= norm;
    return sum;
}

}  // namespace tavo::fe
