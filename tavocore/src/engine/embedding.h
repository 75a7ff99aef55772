#pragma once
// Semantic-similarity bonuses computed off the typing path: after a commit the engine hands the
// recent context and the candidates last shown to a worker thread, which asks the front end's
// callback for vectors and stores one cosine score per candidate text in the embedding cache.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavocore.h"

namespace tavo::core {

struct Engine;

// Text in, malloc'd vector text (or NULL) out; called on the worker thread only.
using EmbeddingCallback = TavoEmbeddingCallback;

// A cosine similarity of 1 is worth this many score points.
inline constexpr double kEmbeddingScale = 3000.0;

struct EmbeddingRequest {
    // The last up to three committed texts, newest first, joined without separator.
    std::string context_text;
    // The texts of the candidates last shown, in order.
    std::vector<std::string> candidates;
};

// Unbounded, so that sending never waits for the worker.
class EmbeddingChannel {
  public:
    void send(EmbeddingRequest request);
    // Blocks for the next request. Once the channel is closed or `stop` is requested, what is
    // still queued is handed out first; then there is none.
    std::optional<EmbeddingRequest> receive(std::stop_token stop);
    void close();

  private:
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<EmbeddingRequest> queue_;
    bool closed_ = false;
};

// The engine's end of the channel; destroying it closes the channel.
class EmbeddingSender {
  public:
    explicit EmbeddingSender(std::shared_ptr<EmbeddingChannel> channel)
        : channel_(std::move(channel)) {}
    ~EmbeddingSender();
    EmbeddingSender(EmbeddingSender&&) noexcept = default;
    EmbeddingSender& operator=(EmbeddingSender&& other) noexcept;
    EmbeddingSender(const EmbeddingSender&) = delete;
    EmbeddingSender& operator=(const EmbeddingSender&) = delete;

    void send(EmbeddingRequest request) const { channel_->send(std::move(request)); }

  private:
    std::shared_ptr<EmbeddingChannel> channel_;
};

// The vector in a callback result, read leniently: surrounding white space and any number of
// leading "[" and trailing "]" are dropped, comma-separated pieces that are not decimal numbers
// are skipped. None when no number remains.
std::optional<std::vector<double>> parse_embedding_vector(std::string_view text);

// Starts the engine's worker with `callback`. Only the first registration counts; when the
// thread cannot be created, embeddings stay off.
void register_embedding(Engine& engine, EmbeddingCallback callback);

// Sends the recent context and the last-shown texts to the worker; does nothing without a worker
// or without shown candidates. Never waits for the worker.
void notify_embedding_update(Engine& engine);

}  // namespace tavo::core
