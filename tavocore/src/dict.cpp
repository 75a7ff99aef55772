/*
 * Defines Dict so that it stores nothing and finds nothing. Inserting, removing and loading text
 * return without effect, every query form yields an empty candidate list, and every single lookup
 * yields an empty optional.
 */
#include "dict.h"
// placeholder until the lexicon module lands
namespace tavo::core {
void Dict::insert(std::string_view, std::string_view, std::uint32_t, bool) {}
std::vector<Candidate> Dict::query(const std::vector<std::string_view>&) const { return {}; }
std::vector<Candidate> Dict::query_tokens(const std::vector<Token>&) const { return {}; }
std::vector<Candidate> Dict::query_jianpin(std::string_view) const { return {}; }
std::vector<Candidate> Dict::query_mixed(const std::vector<std::string_view>&, std::string_view) const { return {}; }
std::vector<Candidate> Dict::query_prefix_filtered(const std::vector<std::string_view>&, std::string_view) const { return {}; }
std::vector<Candidate> Dict::query_single_chars(std::string_view) const { return {}; }
std::vector<Candidate> Dict::query_single_char_by_initial(std::string_view) const { return {}; }
void Dict::remove_by_text(std::string_view) {}
// With no reading ever found, reading_for_text in readings.cpp returns no reading for any text.
std::optional<std::string> Dict::find_pinyin(std::string_view) const { return {}; }
std::optional<std::uint32_t> Dict::find_freq(std::string_view, std::string_view) const { return {}; }
std::optional<std::uint32_t> Dict::long_word_freq(std::string_view) const { return {}; }
void Dict::load_from_text(std::string_view) {}
}
