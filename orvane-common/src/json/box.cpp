// JsonBox: a JSON value behind a pointer, copied deeply.
#include <nlohmann/json.hpp>

#include "orvane/common/json.hpp"

namespace orvane::common {

namespace {
const JsonValue& null_value() {
    static const JsonValue null;
    return null;
}
}  // namespace

JsonBox::JsonBox() = default;
JsonBox::JsonBox(const JsonValue& value) : value_(std::make_unique<JsonValue>(value)) {}
JsonBox::JsonBox(JsonValue&& value) : value_(std::make_unique<JsonValue>(std::move(value))) {}
JsonBox::JsonBox(const JsonBox& other)
    : value_(other.value_ ? std::make_unique<JsonValue>(*other.value_) : nullptr) {}
JsonBox::JsonBox(JsonBox&& other) noexcept = default;
JsonBox& JsonBox::operator=(const JsonBox& other) {
    if (this != &other)
        value_ = other.value_ ? std::make_unique<JsonValue>(*other.value_) : nullptr;
    return *this;
}
JsonBox& JsonBox::operator=(JsonBox&& other) noexcept = default;
JsonBox::~JsonBox() = default;

const JsonValue& JsonBox::get() const {
    return value_ ? *value_ : null_value();
}

JsonValue& JsonBox::get() {
    if (!value_) value_ = std::make_unique<JsonValue>();
    return *value_;
}

bool operator==(const JsonBox& a, const JsonBox& b) {
    return a.get() == b.get();
}

}  // namespace orvane::common
