// The X11 screens, window list and workspace against a private Xvfb, with this test playing the
// window manager: it writes the root properties a manager keeps.
#include "platform/linux/x11_display.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

// posix_spawnp takes the environment explicitly; passing this process's own lets Xvfb inherit it.
extern char** environ;

namespace tavo::fe {
namespace {

// Each test starts its own Xvfb and stops it in TearDown, so root properties written by one test
// never reach another.
class X11DisplayTest : public testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        // The write end is handed to Xvfb through -displayfd; the read end receives its display
        // number below.
        ASSERT_EQ(pipe(fds), 0);
        std::string fd = std::to_string(fds[1]);
        // -noreset: a server that resets when its last client leaves refuses the next one for a
        // moment.
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                              "1280x800x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        // When Xvfb cannot be spawned, both pipe ends are closed and the test is skipped rather
        // than failed.
        if (posix_spawnp(&server_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            close(fds[0]);
            close(fds[1]);
            GTEST_SKIP() << "Xvfb is not installed";
        }
        // The parent drops its copy of the write end, so read sees EOF once Xvfb exits without
        // writing a number.
        close(fds[1]);
        // Xvfb writes its display number once it accepts connections; EOF means it failed.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        name_ = ":" + number;
        // A second client, separate from display_, through which the test writes what a window
        // manager would.
        conn_ = xcb_connect(name_.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(conn_));
        // The root of the first screen, which carries the manager's properties.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        display_ = X11Display::open(name_.c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // Both clients let go of the server before SIGTERM; waitpid reaps Xvfb so no process
        // outlives the test.
        display_.reset();
        if (conn_) xcb_disconnect(conn_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    // Interns `name` with only_if_exists 0, so a missing atom is created; the reply is freed, and
    // a failed request gives XCB_NONE.
    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }
    void setCardinals(xcb_window_t w, const char* name, xcb_atom_t type,
                      std::vector<uint32_t> values) {
        // Replaces the property with 32-bit items; the tests also use it for window lists typed
        // XCB_ATOM_WINDOW.
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom(name), type, 32,
                            uint32_t(values.size()), values.data());
    }
    xcb_window_t window(xcb_window_t parent, int16_t x, int16_t y, uint16_t w, uint16_t h,
                        std::string wmClass = "") {
        // Creates and maps a child of `parent`; wmClass is written as raw 8-bit WM_CLASS bytes,
        // instance and class split by a NUL, and left unset when empty.
        xcb_window_t id = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id, parent, x, y, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!wmClass.empty()) {
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS,
                                XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.data());
        }
        xcb_map_window(conn_, id);
        return id;
    }
    // A round trip: everything sent before has been processed by the server.
    void sync() {
        // The focus reply is fetched only to wait for it and is freed at once.
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }

    pid_t server_ = 0;
    std::string name_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::unique_ptr<X11Display> display_;
};

TEST_F(X11DisplayTest, RootRectanglesBecomeTopLeftBasedOnThePrimaryDisplay) {
    // With one 1280x800 screen the primary display covers the root, so root and top-left
    // coordinates coincide.
    EXPECT_EQ(display_->primaryRootRect(), (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(display_->rootToTopLeft({100, 50, 300, 200}), (Rect{100, 50, 300, 200}));
}

TEST_F(X11DisplayTest, WindowsFrontToBackWithOwnersAndFrames) {
    // The explicit lengths keep the embedded NUL: 6 + 1 + 12 = 19 bytes, and 5 + 1 + 5 = 11 below.
    xcb_window_t editor = window(root_, 100, 50, 300, 200, std::string("editor\0Probe-editor", 19));
    xcb_window_t other = window(root_, 400, 300, 200, 100, std::string("other\0Other", 11));
    // Created but never mapped, though it is named in the stacking list below.
    xcb_window_t hidden = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, hidden, root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    setCardinals(editor, "_NET_WM_PID", XCB_ATOM_CARDINAL, {4242});
    setCardinals(editor, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {2, 2, 20, 2});
    // The stacking list runs bottom to top, so `other` is frontmost and comes first in the
    // front-to-back list.
    setCardinals(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {editor, hidden, other});
    setCardinals(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {editor});
    sync();

    auto list = X11WindowList(*display_).onScreenWindows();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);  // the unmapped one is not on screen
    // Without _NET_WM_PID the server names the owner: this process made the window.
    EXPECT_EQ((*list)[0].ownerPID, getpid());
    EXPECT_EQ((*list)[0].bounds, (Rect{400, 300, 200, 100}));
    EXPECT_EQ((*list)[1].ownerPID, 4242);
    // The frame extents are left, right, top, bottom: 100 − 2 = 98, 50 − 20 = 30, 300 + 2 + 2 =
    // 304, 200 + 20 + 2 = 222.
    EXPECT_EQ((*list)[1].bounds, (Rect{98, 30, 304, 222}));

    X11Workspace workspace(*display_);
    auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->appID, "Probe-editor");
    EXPECT_EQ(front->pid, 4242);
    EXPECT_EQ(workspace.appIDForPID(4242), "Probe-editor");
    // `other` has no _NET_WM_PID, so this process's PID maps to its class.
    EXPECT_EQ(workspace.appIDForPID(getpid()), "Other");
    EXPECT_EQ(workspace.appIDForPID(99999999), std::nullopt);
}

TEST_F(X11DisplayTest, WithoutAWindowManagerTheFocusNamesTheFrontApplication) {
    X11Workspace workspace(*display_);
    // No stacking list, no active window and no focused client window exist yet.
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);

    xcb_window_t app = window(root_, 10, 10, 300, 200, std::string("term\0Term", 9));
    xcb_window_t child = window(app, 5, 5, 100, 20);
    sync();
    // Focus goes to the inner window; the front application is still found by the class of `term`,
    // the top-level window that holds it.
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, child, XCB_CURRENT_TIME);
    sync();
    auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->appID, "Term");
    EXPECT_EQ(front->pid, getpid());

    auto list = X11WindowList(*display_).onScreenWindows();
    ASSERT_TRUE(list);
    // The child of `app` is not listed by itself: only the top-level window, with its own bounds.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].bounds, (Rect{10, 10, 300, 200}));
}

}  // namespace
}  // namespace tavo::fe
