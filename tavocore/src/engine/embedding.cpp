#include "engine/embedding.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/engine.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

constexpr std::size_t kContextCommits = 3;

// The callback's vector for `text`. A text with a NUL byte cannot be passed, and a NULL or
// non-UTF-8 result reads as the empty text: all of them give no vector.
std::optional<std::vector<double>> vector_of(EmbeddingCallback callback, const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    char* result = callback(text.c_str());
    if (result == nullptr) return std::nullopt;
    const std::string_view view(result);
    std::optional<std::vector<double>> vector;
    if (utf8::is_valid(view)) vector = parse_embedding_vector(view);
    std::free(result);
    return vector;
}

double norm(const std::vector<double>& v) {
    double squares = 0;
    for (double x : v) squares += x * x;
    return std::sqrt(squares);
}

// max(similarity, 0) × scale, truncated; NaN gives 0 and anything beyond the range saturates.
std::uint64_t similarity_score(double similarity) {
    const double scaled = similarity * kEmbeddingScale;
    if (!(scaled > 0)) return 0;
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    if (scaled >= kLimit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(scaled);
}

using Scores = decltype(EmbeddingCache::scores);

// The scores of one request; none when its context has no vector.
std::optional<Scores> score_request(EmbeddingCallback callback, const EmbeddingRequest& request) {
    const auto context = vector_of(callback, request.context_text);
    if (!context) return std::nullopt;
    Scores scores;
    const double context_norm = norm(*context);
    for (const std::string& text : request.candidates) {
        // One character carries too little meaning to be compared.
        if (utf8::char_count(text) <= 1) continue;
        const auto vector = vector_of(callback, text);
        if (!vector || vector->size() != context->size()) continue;
        const double norms = context_norm * norm(*vector);
        if (!(norms > 0)) continue;
        double dot = 0;
        for (std::size_t i = 0; i < vector->size(); ++i) dot += (*context)[i] * (*vector)[i];
        if (const auto score = similarity_score(dot / norms); score != 0) {
            scores.insert_or_assign(text, score);
        }
    }
    return scores;
}

void run_worker(std::stop_token stop, std::shared_ptr<EmbeddingChannel> channel,
                std::shared_ptr<EmbeddingCache> cache, EmbeddingCallback callback) {
    while (auto request = channel->receive(stop)) {
        // A request whose context has no vector leaves the cache as it was.
        auto scores = score_request(callback, *request);
        if (!scores) continue;
        {
            std::lock_guard lock(cache->mutex);
            cache->scores.swap(*scores);
        }
        // The previous scores are released here, outside the lock the scorer waits on.
    }
}

}  // namespace

void EmbeddingChannel::send(EmbeddingRequest request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
    }
    ready_.notify_one();
}

std::optional<EmbeddingRequest> EmbeddingChannel::receive(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, stop, [this] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return std::nullopt;
    EmbeddingRequest request = std::move(queue_.front());
    queue_.pop_front();
    return request;
}

void EmbeddingChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

EmbeddingSender::~EmbeddingSender() {
    if (channel_) channel_->close();
}

EmbeddingSender& EmbeddingSender::operator=(EmbeddingSender&& other) noexcept {
    if (this != &other) {
        if (channel_) channel_->close();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

std::optional<std::vector<double>> parse_embedding_vector(std::string_view text) {
    std::vector<double> vector;
    for (const auto& piece : read_number_list(text)) {
        if (piece) vector.push_back(*piece);
    }
    if (vector.empty()) return std::nullopt;
    return vector;
}

void register_embedding(Engine& engine, EmbeddingCallback callback) {
    // The first callback stays in force for the life of the worker.
    if (engine.embedding_sender) return;
    auto channel = std::make_shared<EmbeddingChannel>();
    try {
        engine.embedding_worker =
            std::jthread(run_worker, channel, engine.embedding_cache, callback);
    } catch (const std::system_error&) {
        // Without a thread there is nothing to send to; embeddings simply stay off.
        return;
    }
    engine.embedding_callback = callback;
    engine.embedding_sender.emplace(std::move(channel));
}

void notify_embedding_update(Engine& engine) {
    if (!engine.embedding_sender || engine.embedding_callback == nullptr) return;
    EmbeddingRequest request;
    request.candidates = engine.last_shown.snapshot();
    if (request.candidates.empty()) return;
    const auto& context = engine.context;
    for (std::size_t i = 0; i < kContextCommits && i < context.size(); ++i) {
        request.context_text += context[context.size() - 1 - i];
    }
    engine.embedding_sender->send(std::move(request));
}

}  // namespace tavo::core
