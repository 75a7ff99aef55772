#include "core/flush_scheduler.h"

#include <string>

#include "core/file_logger.h"

namespace tavo::fe {

FlushScheduler::FlushScheduler(EventLoop& loop, FileLogger& logger,
                               std::function<TavoEngine*()> engineProvider,
                               std::function<bool()> isComposingProvider)
    : loop_(loop),
      logger_(logger),
      engineProvider_(std::move(engineProvider)),
      isComposingProvider_(std::move(isComposingProvider)) {}

void FlushScheduler::startPeriodic() {
    periodTimer_ = loop_.repeating(periodInterval, [this] { flush(); });
}

void FlushScheduler::scheduleDebounce(double delay) {
    debounceTimer_ = loop_.singleShot(delay, [this] { flush(); });
}

void FlushScheduler::flush() {
    TavoEngine* engine = engineProvider_ ? engineProvider_() : nullptr;
    if (engine == nullptr) return;
    // Writing mid-composition would stall typing; the check repeats until the user is done.
    if (!forceFlush_ && isComposingProvider_ && isComposingProvider_()) {
        scheduleDebounce(composingDeferDelay);
        return;
    }
    // Recomputing scales every learned count down and marks the engine dirty, so running it on
    // an engine with nothing new would decay what was learned once a minute while the user is
    // idle and rewrite the tables each time.
    if (!tavo_engine_is_dirty(engine)) return;
    tavo_engine_recompute_modulators(engine);
    int32_t rc = tavo_engine_flush(engine);
    // Not retried here: the data stays dirty in the engine and the next flush writes it.
    if (rc == 0) {
        logger_.log("user freq flushed");
    } else {
        logger_.log("flush failed, rc=" + std::to_string(rc));
    }
}

void FlushScheduler::teardown() {
    periodTimer_.cancel();
    debounceTimer_.cancel();
    forceFlush_ = true;
    flush();
}

}  // namespace tavo::fe
