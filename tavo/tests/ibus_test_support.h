#pragma once
// What the tests of a real IBus daemon share besides the process helpers: a client made of one
// libibus input context that types keys and collects what the engine sends back.
#include <gtest/gtest.h>
#include <ibus.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/process_support.h"

namespace tavo::test {

struct Key {
    guint keyval;
    guint keycode;
};
// The keys of a word made of the letters n, i, h, a, o, m, w and e, with their evdev codes.
std::vector<Key> lettersOf(const std::string& word);
inline constexpr Key kSpace{IBUS_KEY_space, 57};

// Starts ibus-daemon without panel, emoji, configuration or cache on `socket`, its output and that
// of the engines it starts appended to `log`. `pid` is set as soon as it runs; true when it
// answered within 15 seconds.
bool startIBusDaemon(const std::filesystem::path& socket, const std::filesystem::path& log,
                     pid_t& pid);
// Connects this process to the daemon IBUS_ADDRESS names; true when connected within 10
// seconds. `bus` is set either way, for the caller to release.
bool connectToIBus(IBusBus*& bus);

// Asks the daemon to exit over `bus` and waits for it, or stops it by its PID; then releases
// `bus`. Sets `pid` to -1 and `bus` to null.
void stopIBusDaemon(IBusBus*& bus, pid_t& pid);

// GLib and libibus fix the test process's own folders on first use, and every new bus
// connection creates the socket folder under the configuration folder fixed then: a test that
// set XDG_CONFIG_HOME to its private folder would find that folder made again by the next test.
// This environment pins them to a folder of the process, removed at its end; the programs the
// tests start read their folders from each test's environment.
class ProcessFolders : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    std::filesystem::path dir_;
};

class Client {
  public:
    Client(IBusBus* bus, const char* name);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool valid() const { return context_ != nullptr; }
    IBusInputContext* context() { return context_; }

    // Focuses the context and waits until the daemon reports the engine `tavo` on it.
    // The daemon moves one engine between contexts, so a context focused after the first one
    // already has it; asking again would replace that engine by a new one, and keys typed
    // meanwhile would go to the old one.
    bool useTavo();
    // Asks for the engine's properties too, as a client that draws them itself does.
    void drawProperties();
    // Presses and releases each key; the presses' results, in order.
    std::vector<bool> type(const std::vector<Key>& keys);

    std::string committed;
    std::string preedit;
    // The lookup table as the daemon last sent it (clients that draw it themselves get it).
    struct Table {
        bool visible = false;
        guint pageSize = 0;
        guint cursor = 0;
        std::vector<std::string> texts;
    } table;

  private:
    static void onTable(IBusInputContext*, IBusLookupTable* t, gboolean visible, gpointer self);
    static void onHideTable(IBusInputContext*, gpointer self);
    static void onCommit(IBusInputContext*, IBusText* text, gpointer self);
    static void onPreedit(IBusInputContext*, IBusText* text, guint, gboolean visible,
                          gpointer self);
    static void onHidePreedit(IBusInputContext*, gpointer self);

    IBusInputContext* context_;
};

}  // namespace tavo::test
