#pragma once
// What an opaque engine handle is: the engine record it owns.
#include <utility>

#include "engine/engine.h"
#include "tavocore.h"

struct TavoEngine {
    TavoEngine() = default;
    explicit TavoEngine(tavo::core::Engine&& built) : engine(std::move(built)) {}

    tavo::core::Engine engine;
};
