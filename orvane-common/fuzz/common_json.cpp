// Fuzzes the strict JSON reader: parsing into a value, the token cursor and
// the writer on whatever was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvane/common/json.hpp"

using namespace orvane::common;

namespace {

// Walks the value with the cursor, reading leaves and skipping every other member.
void walk(JsonReader& r) {
    bool skip_next = false;
    while (!r.done()) {
        switch (r.peek()) {
            case JsonKind::array:
                if (!r.begin_array()) return;
                (void)r.remaining_elements();
                while (r.next_element()) {
                    if (skip_next) {
                        r.skip();
                    } else if (!r.read_value()) {
                        return;
                    }
                    skip_next = !skip_next;
                }
                break;
            case JsonKind::object:
                if (!r.begin_object()) return;
                while (auto key = r.next_key()) {
                    if (key->size() % 2 == 0) {
                        r.skip();
                    } else {
                        (void)r.describe_next();
                        if (!r.read_optional_string()) (void)r.read_value();
                    }
                }
                break;
            default:
                (void)r.describe_next();
                r.skip();
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = parse_json(text, size % 2 == 0)) {
        const std::string written = write_json(*value);
        auto again = parse_json(written);
        if (!again || *again != *value) __builtin_trap();  // the writer's text reads back the same
        JsonReader from_value = JsonReader::from_value(*value);
        walk(from_value);
    } else {
        (void)value.error().to_string();
    }
    if (auto reader = JsonReader::from_text(text)) walk(*reader);
    return 0;
}
