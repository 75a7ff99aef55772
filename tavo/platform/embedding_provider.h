#pragma once
// Turns a text into a vector whose direction stands for its meaning.
#include <optional>
#include <string_view>
#include <vector>

namespace tavo::fe {

class EmbeddingProvider {
  public:
    virtual ~EmbeddingProvider() = default;
    // The vector of the UTF-8 `text`, or nothing when the provider knows nothing of it. Equal
    // texts give equal vectors, and every vector of one provider has the same length. Called on
    // the engine's worker thread, so it must not touch main-thread state; the provider does not
    // change after construction.
    virtual std::optional<std::vector<double>> vectorFor(std::string_view text) const = 0;
};

}  // namespace tavo::fe
