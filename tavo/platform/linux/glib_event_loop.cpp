#include "platform/linux/glib_event_loop.h"

#include <glib.h>

#include <cmath>
#include <memory>
#include <utility>

namespace tavo::fe {

struct GLibEventLoop::TimerEntry {
    GLibEventLoop* loop;
    std::uint64_t id;
    bool repeats;
    Task task;
};

namespace {

gboolean runPosted(gpointer data) {
    (*static_cast<EventLoop::Task*>(data))();
    return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) {
    delete static_cast<EventLoop::Task*>(data);
}

}  // namespace

GLibEventLoop::~GLibEventLoop() {
    for (auto& [id, source] : timers_) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

void GLibEventLoop::post(Task task) {
    // An idle source of default priority queues behind work already pending; attaching is
    // thread-safe, which is what lets other threads post.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runPosted, new Task(std::move(task)), deletePosted);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

double GLibEventLoop::now() const {
    return static_cast<double>(g_get_real_time()) / 1e6;
}

int GLibEventLoop::fire(void* data) {
    auto* entry = static_cast<TimerEntry*>(data);
    if (!entry->repeats) {
        // Forgotten before the task runs, so the task may start a new timer under a fresh id and
        // a cancel from inside the task is a no-op.
        GLibEventLoop* loop = entry->loop;
        auto it = loop->timers_.find(entry->id);
        if (it != loop->timers_.end()) {
            g_source_unref(it->second);
            loop->timers_.erase(it);
        }
    }
    // GLib holds the callback data until this dispatch returns, even if the task destroys the
    // source, so `entry` stays valid here.
    entry->task();
    return entry->repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void GLibEventLoop::destroyEntry(void* data) {
    delete static_cast<TimerEntry*>(data);
}

std::uint64_t GLibEventLoop::startTimer(double seconds, bool repeats, Task task) {
    double ms = std::ceil(seconds * 1000.0);
    guint interval = ms <= 0 ? 0 : ms >= 4e9 ? 4000000000u : static_cast<guint>(ms);
    std::uint64_t id = nextId_++;
    GSource* source = g_timeout_source_new(interval);
    g_source_set_callback(source, fire, new TimerEntry{this, id, repeats, std::move(task)},
                          destroyEntry);
    g_source_attach(source, nullptr);
    timers_.emplace(id, source);
    return id;
}

void GLibEventLoop::stopTimer(std::uint64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    g_source_destroy(it->second);
    g_source_unref(it->second);
    timers_.erase(it);
}

bool GLibEventLoop::timerPending(std::uint64_t id) const {
    return timers_.count(id) != 0;
}

}  // namespace tavo::fe
