#pragma once
// The desktop's notification service, played by a test on the session bus that
// DBUS_SESSION_BUS_ADDRESS names: it records what the programs under test ask it to show. It
// answers from a thread of its own, since a program may ask while the test is blocked in a call
// to that very program.
#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo::test {

class NotificationService {
  public:
    // Connects and asks for the service's name; `ready` tells whether the bus granted it.
    NotificationService();
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // Waits until the name is held; false after 10 seconds.
    bool ready();

    struct Shown {
        std::string app;
        std::string summary;
        std::string body;
    };
    // What was asked so far.
    std::vector<Shown> shown() const;

  private:
    void serve();
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* call,
                       gpointer self);

    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    mutable std::mutex mutex_;
    std::condition_variable ownedChanged_;
    std::vector<Shown> shown_;
    bool owned_ = false;
    std::thread thread_;
};

}  // namespace tavo::test
