#pragma once
#include <exception>
#include <new>
#include <string_view>

namespace tavo::core {

// Appends "[tavocore panic] <operation> '<message>'" to the panic log "tavocore-panic.log" in the
// per-user state folder, which is created as needed. Best effort: no folder, or an unwritable
// file or one that is not a plain file logs nothing.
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
