/*
 * Tests for the embedding side of the engine: reading vector strings, the request channel, and the
 * worker that asks a registered C callback for vectors of the recent context and the shown
 * candidates, then caches cosine-based scores. The callback can take no user data, so the plain
 * functions embed and other_embed reach the fixture's FakeEmbedder through a global pointer. The
 * fake logs each call and can be held until a test releases it. Tests queue work with send and
 * read the final cache only after freeing the engine, which drains every queued request.
 */
#include "engine/embedding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/engine.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

// Long enough never to expire on a loaded machine; only a hang reaches it.
constexpr auto kPatience = std::chrono::seconds(20);

// The callback is a plain C function, so the vectors it hands out and its call log live here.
struct FakeEmbedder {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> vectors;  // text → result; an absent text gives NULL
    std::vector<std::string> calls;
    int returned = 0;
    bool hold = false;  // while set, every call waits before it answers

    // Logs the call and wakes waiters before blocking on hold, so a test can see that a call has
    // started while it is still held. Returns a strdup copy for a known text, or nullptr for an
    // unknown one; returned counts answers given.
    char* answer(const char* text, std::string_view tag) {
        std::unique_lock lock(mutex);
        calls.push_back(std::string(tag) + text);
        changed.notify_all();
        changed.wait(lock, [this] { return !hold; });
        const auto it = vectors.find(text);
        ++returned;
        return it == vectors.end() ? nullptr : strdup(it->second.c_str());
    }
};

// Set in SetUp and cleared in TearDown, so the callbacks only run while a fixture is alive.
FakeEmbedder* fake = nullptr;

char* embed(const char* text) {
    return fake->answer(text, "");
}
// The "other:" tag in the log shows whether this callback ever ran instead of embed.
char* other_embed(const char* text) {
    return fake->answer(text, "other:");
}

using Scores = std::map<std::string, std::uint64_t>;

class EmbeddingWorker : public testing::Test {
  protected:
    void SetUp() override {
        fake = &embedder;
        // Against the context vector [1, 0], "好的" gives cosine 0.6, which scores 1800. The rest
        // are a same-direction, an opposite, a zero, a three-dimensional, a badly encoded, a
        // non-numeric and an infinite vector, plus one single character.
        embedder.vectors = {
            {"好们我", "[1, 0]"},   {"好的", "[0.6, 0.8]"}, {"相同", "[2, 0]"},
            {"相反", "[-1, 0]"},    {"零向", "[0, 0]"},     {"三维", "[1, 0, 0]"},
            {"乱码", "\xff[1, 0]"}, {"文字", "abc"},        {"无穷", "[inf, 0]"},
            {"一", "[1, 0]"},
        };
        // The newest commit is last: the worker's context text "好们我" takes the last three in
        // reverse, so "旧" is left out.
        engine().context = {"旧", "我", "们", "好"};
    }
    // Hold is released before freeing, so a callback left waiting can return and the free does not
    // block. The handle may already be nullptr here, which freeing accepts.
    void TearDown() override {
        {
            std::lock_guard lock(embedder.mutex);
            embedder.hold = false;
        }
        embedder.changed.notify_all();
        tavo_engine_free(handle);
        fake = nullptr;
    }

    Engine& engine() { return handle->engine; }

    void send(std::vector<std::string> shown) {
        engine().last_shown.replace(std::move(shown));
        notify_embedding_update(engine());
    }

    // Freeing the engine lets the worker finish every request sent, so the cache it leaves
    // behind is the final one.
    Scores scores_after_free() {
        // This copy keeps the cache reachable after the engine that owned it is freed.
        auto cache = engine().embedding_cache;
        tavo_engine_free(handle);
        handle = nullptr;
        std::lock_guard lock(cache->mutex);
        return {cache->scores.begin(), cache->scores.end()};
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(embedder.mutex);
        return embedder.calls;
    }

    FakeEmbedder embedder;
    TavoEngine* handle = tavo_engine_new();
};

TEST(EmbeddingVector, ReadsLeniently) {
    const struct {
        const char* text;
        std::optional<std::vector<double>> expected;
    } cases[] = {
        {" [[0.5, x, 1e-3]] ", std::vector{0.5, 0.001}},
        {"[1,0]", std::vector{1.0, 0.0}},
        {"1, -2.5 ,+3", std::vector{1.0, -2.5, 3.0}},
        {"[0.25]]", std::vector{0.25}},
        {"[]", std::nullopt},
        {"", std::nullopt},
        {"[ , abc ]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Brackets and tokens that are not numbers are skipped, so " [[0.5, x, 1e-3]] " reads as
        // {0.5, 0.001}. A text with no number at all gives nullopt.
        EXPECT_EQ(parse_embedding_vector(c.text), c.expected);
    }
}

TEST(EmbeddingChannel, HandsOutWhatIsQueuedBeforeItEnds) {
    const struct {
        const char* label;
        bool stop;  // ended by a stop request instead of closing
    } cases[] = {{"closed", false}, {"stopped", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EmbeddingChannel channel;
        std::stop_source stop;
        channel.send({"一", {}});
        channel.send({"二", {}});
        // Either way of ending the channel must still hand out both queued requests; after that,
        // receive returns empty.
        c.stop ? (void)stop.request_stop() : channel.close();
        std::vector<std::string> received;
        while (auto request = channel.receive(stop.get_token())) {
            received.push_back(request->context_text);
        }
        EXPECT_EQ(received, (std::vector<std::string>{"一", "二"}));
    }
}

TEST_F(EmbeddingWorker, ScoresCandidatesByCosineWithTheRecentContext) {
    tavo_engine_register_embedding(handle, embed);
    send({"好的", "相同", "相反", "零向", "三维", "乱码", "文字", "没有", "无穷", "一"});
    // Only positive similarities of comparable vectors count; 1 is worth 3000.
    EXPECT_EQ(scores_after_free(), (Scores{{"好的", 1800}, {"相同", 3000}}));
    const auto log = calls();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "好们我");  // the last three commits, newest first
    EXPECT_EQ(std::count(log.begin(), log.end(), "一"), 0) << "single characters are never asked";
}

TEST_F(EmbeddingWorker, CacheHoldsOnlyTheLatestScoredRequest) {
    tavo_engine_register_embedding(handle, embed);
    send({"好的"});
    send({"相同"});
    // A request whose context has no vector is dropped and leaves the cache alone.
    engine().context = {"陌生"};
    // "陌生" has no vector, so this request scores nothing and "相同" stays in the cache.
    send({"好的"});
    EXPECT_EQ(scores_after_free(), (Scores{{"相同", 3000}}));
}

TEST_F(EmbeddingWorker, SendsNothingWithoutCallbackOrShownCandidates) {
    // Neither a null callback nor a null handle registers anything, so the next send makes no
    // call. The empty send after registration makes none either, as the call log below shows.
    tavo_engine_register_embedding(handle, nullptr);
    tavo_engine_register_embedding(nullptr, embed);
    send({"好的"});

    tavo_engine_register_embedding(handle, embed);
    send({});

    send({"相同"});
    EXPECT_EQ(scores_after_free(), (Scores{{"相同", 3000}}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"好们我", "相同"}));
}

TEST_F(EmbeddingWorker, SecondRegistrationKeepsTheFirstCallback) {
    tavo_engine_register_embedding(handle, embed);
    // This registration is ignored: the log holds no "other:" entry.
    tavo_engine_register_embedding(handle, other_embed);
    send({"好的"});
    EXPECT_EQ(scores_after_free(), (Scores{{"好的", 1800}}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"好们我", "好的"}));
}

TEST_F(EmbeddingWorker, FreeWaitsForTheCallInProgressAndTheQueuedRequests) {
    tavo_engine_register_embedding(handle, embed);
    {
        std::lock_guard lock(embedder.mutex);
        embedder.hold = true;
    }
    send({"好的"});
    send({"相同"});
    {
        std::unique_lock lock(embedder.mutex);
        // Waits until the held first call has begun, so the free starts with a call in progress.
        ASSERT_TRUE(
            embedder.changed.wait_for(lock, kPatience, [this] { return !embedder.calls.empty(); }));
    }

    auto cache = engine().embedding_cache;
    int returned_when_freed = -1;
    bool freeing_started = false;
    // returned is read only after the free returns, which shows whether the free waited for the
    // held call and the queued request.
    std::thread freeing([&] {
        {
            std::lock_guard lock(embedder.mutex);
            freeing_started = true;
        }
        embedder.changed.notify_all();
        tavo_engine_free(handle);
        std::lock_guard lock(embedder.mutex);
        returned_when_freed = embedder.returned;
    });
    {
        // Let the callback go as the engine is being freed.
        std::unique_lock lock(embedder.mutex);
        // The hold is released only once the freeing thread is running.
        embedder.changed.wait_for(lock, kPatience, [&] { return freeing_started; });
        embedder.hold = false;
    }
    embedder.changed.notify_all();
    freeing.join();
    handle = nullptr;

    // Both requests ran to the end: context and candidate, twice.
    EXPECT_EQ(returned_when_freed, 4);
    std::lock_guard lock(cache->mutex);
    EXPECT_EQ(Scores(cache->scores.begin(), cache->scores.end()), (Scores{{"相同", 3000}}));
}

TEST_F(EmbeddingWorker, ScorerAddsTheBonusOfShownCandidates) {
    tavo_engine_register_embedding(handle, embed);
    {
        std::lock_guard lock(embedder.mutex);
        embedder.vectors["你好"] = "[0.6, 0.8]";
    }
    // Processing "nihao" shows the candidates, including "你好". Its [0.6, 0.8] against the context
    // [1, 0] should give a bonus of 1800.
    tavo_string_free(tavo_engine_process(handle, "nihao"));
    notify_embedding_update(engine());

    const auto bonus_of_nihao = [this] {
        char* json = tavo_engine_extract_features(handle, "nihao");
        const auto features = nlohmann::json::parse(json);
        tavo_string_free(json);
        for (const auto& f : features) {
            if (f["text"] == "你好") return f["features"]["embedding_bonus"].get<std::uint64_t>();
        }
        return std::uint64_t{0};
    };
    // The worker answers on its own thread; look until its score shows or patience runs out.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::uint64_t bonus = 0;
    // Zero means the score has not arrived yet. Polling stops at the first nonzero bonus or at the
    // deadline.
    while ((bonus = bonus_of_nihao()) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(bonus, 1800u);
}

}  // namespace
}  // namespace tavo::core
