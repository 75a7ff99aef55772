#pragma once
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace tavo::core {

// "$XDG_DATA_HOME/tavo", else "$HOME/.local/share/tavo"; nothing when neither gives a folder.
// Relative XDG_DATA_HOME values are ignored, as the XDG base directory rules say.
std::optional<std::string> user_data_dir();

// Appends "[tavocore panic] <operation> '<message>'" to the panic log in the per-user folder.
// Best effort: no per-user folder or an unwritable file logs nothing.
void write_panic_line(std::string_view operation, std::string_view message);

// Runs `body`; an escaping exception is logged as a panic of `operation` and yields `on_panic`.
// Exhausted memory is no broken invariant: it ends the process, as it does everywhere else.
template <typename Body>
auto contain_panic(std::string_view operation, int on_panic, Body&& body) noexcept -> int {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::terminate();
    } catch (const std::exception& e) {
        write_panic_line(operation, e.what());
    } catch (...) {
        write_panic_line(operation, "");
    }
    return on_panic;
}

}  // namespace tavo::core
