// A component's player-facing texts: one table of keys with their Chinese and
// English forms, looked up by key when the code is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvane/types/i18n.hpp"

namespace orvane::types {

// One text in both languages.
struct LocalText {
    std::string_view zh;
    std::string_view en;

    constexpr std::string_view in(ServerLanguage language) const {
        return language == ServerLanguage::En ? en : zh;
    }

    // The text in `language` with its "{}" placeholders filled.
    template <class... Args>
    std::string format(ServerLanguage language, Args&&... args) const {
        return fmt::format(fmt::runtime(in(language)), std::forward<Args>(args)...);
    }
};

// A row of a catalogue.
struct TextEntry {
    std::string_view key;
    LocalText text;
};

template <std::size_t N>
using TextCatalogue = std::array<TextEntry, N>;

// The row of `key`. Called from a component's consteval lookup, an unknown key
// stops the compile where it is used.
template <std::size_t N>
consteval LocalText find_text(const TextCatalogue<N>& catalogue, std::string_view key) {
    for (const auto& entry : catalogue) {
        if (entry.key == key) {
            return entry.text;
        }
    }
    throw "no text has this key";
}

// What is wrong with a row: an empty key or text, or placeholders ("{}",
// "{name}", "{:>3}"; "{{" and "}}" are literal braces) that differ between the
// two texts in number, order or form; named fields alone may be reordered.
// Empty when the row is sound.
std::optional<std::string> check_text_entry(const TextEntry& entry);

// check_text_entry of every row, and keys that are not unique; one line each.
template <std::size_t N>
std::vector<std::string> check_catalogue(const TextCatalogue<N>& catalogue) {
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < N; ++i) {
        if (auto fault = check_text_entry(catalogue[i])) {
            faults.push_back(std::move(*fault));
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (catalogue[j].key == catalogue[i].key) {
                faults.push_back(fmt::format("{}: key used twice", catalogue[i].key));
            }
        }
    }
    return faults;
}

}  // namespace orvane::types
