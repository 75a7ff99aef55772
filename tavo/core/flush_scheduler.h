#pragma once
// Decides when the engine's learned data is written: once a minute, once after a burst of
// commits, never while the user composes unless forced, and once more when the controller goes.
#include <functional>

#include "platform/event_loop.h"
#include "tavocore.h"

namespace tavo::fe {

class FileLogger;

// One per input controller; main thread only. The loop and the logger must outlive it.
class FlushScheduler {
  public:
    static constexpr double periodInterval = 60.0;
    static constexpr double debounceDelay = 2.0;
    static constexpr double composingDeferDelay = 0.5;

    // `engineProvider` gives the engine or null; `isComposingProvider` whether a composition is
    // open (false once the controller is gone).
    FlushScheduler(EventLoop& loop, FileLogger& logger, std::function<TavoEngine*()> engineProvider,
                   std::function<bool()> isComposingProvider);

    // Flushes every 60 s from now on.
    void startPeriodic();
    // Flushes `delay` seconds from now, replacing a pending request, so a burst of requests gives
    // one flush, `delay` after the last.
    void scheduleDebounce(double delay);
    // Writes now unless a composition is open (then it retries 0.5 s later) or nothing was
    // learned since the last write (then the modulators are left alone too).
    void flush();
    // Stops both timers and flushes once, even mid-composition.
    void teardown();

  private:
    EventLoop& loop_;
    FileLogger& logger_;
    std::function<TavoEngine*()> engineProvider_;
    std::function<bool()> isComposingProvider_;
    Timer periodTimer_;
    Timer debounceTimer_;
    bool forceFlush_ = false;
};

}  // namespace tavo::fe
