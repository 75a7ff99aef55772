#pragma once
// Reading decimal numbers out of short texts handed in through the C interface.
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavo::core {

// `text` without surrounding ASCII white space.
inline std::string_view trim_space(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The whole of `text` as a decimal floating-point number ("1", "-2.5", "+3", "1e-3", "inf"), or
// none when anything else is in it.
inline std::optional<double> parse_decimal(std::string_view text) {
    // from_chars takes no leading plus sign; a decimal number may have one.
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The pieces of a list of numbers such as "[1, 2.5, x]": surrounding white space and any number of
// leading "[" and trailing "]" are dropped, the rest is split at commas and each trimmed piece read
// with parse_decimal (none where it is no number); "" gives a single piece that is none.
inline std::vector<std::optional<double>> read_number_list(std::string_view text) {
    text = trim_space(text);
    while (text.starts_with('[')) text.remove_prefix(1);
    while (text.ends_with(']')) text.remove_suffix(1);
    std::vector<std::optional<double>> pieces;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string_view::npos ? text.size() : comma;
        pieces.push_back(parse_decimal(trim_space(text.substr(start, end - start))));
        if (comma == std::string_view::npos) return pieces;
        start = comma + 1;
    }
}

}  // namespace tavo::core
