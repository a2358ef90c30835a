// ChatComponent builders, plain text and the protocol-47 JSON form.
#include <nlohmann/json.hpp>

#include "orvane/common/log.hpp"
#include "orvane/types/chat/component.hpp"

namespace orvane::types {

using common::JsonValue;

namespace {

constexpr std::string_view kEmptyTextJson = R"({"text":""})";

void log_json_failure(const std::exception& e) noexcept {
    try {
        constexpr common::log::Logger logger{"orvane_types::chat"};
        logger.error("chat text could not be written as JSON; sending the empty text",
                     {{"error", e.what()}});
    } catch (...) {  // logging ran out of memory too: nothing more to do
    }
}

void append_flag(std::string& out, std::string_view key, const std::optional<bool>& flag) {
    if (!flag) return;
    out += ",\"";
    out += key;
    out += *flag ? "\":true" : "\":false";
}

void append_47(std::string& out, const ChatComponent& c) {
    // "text" always comes first when written, so every later key starts with ','.
    out += '{';
    bool first = true;
    auto key = [&](std::string_view name) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += name;
        out += "\":";
    };
    if (c.text() || !c.translate()) {
        key("text");
        common::append_json_string(out, c.text() ? *c.text() : std::string_view{});
    }
    if (c.translate()) {
        key("translate");
        common::append_json_string(out, *c.translate());
    }
    if (!c.with().empty()) {
        key("with");
        out += '[';
        for (std::size_t i = 0; i < c.with().size(); ++i) {
            if (i != 0) out += ',';
            append_47(out, c.with()[i]);
        }
        out += ']';
    }
    if (c.hex_color()) {
        key("color");
        common::append_json_string(out, *c.hex_color());
    } else if (c.color()) {
        key("color");
        common::append_json_string(out, c.color()->json_name());
    }
    append_flag(out, "bold", c.bold());
    append_flag(out, "italic", c.italic());
    append_flag(out, "underlined", c.underlined());
    append_flag(out, "strikethrough", c.strikethrough());
    append_flag(out, "obfuscated", c.obfuscated());
    if (c.insertion()) {
        key("insertion");
        common::append_json_string(out, *c.insertion());
    }
    if (c.click_event()) {
        key("clickEvent");
        c.click_event()->append_json(out);
    }
    if (c.hover_event()) {
        key("hoverEvent");
        c.hover_event()->append_json(out);
    }
    if (!c.extra().empty()) {
        key("extra");
        out += '[';
        for (std::size_t i = 0; i < c.extra().size(); ++i) {
            if (i != 0) out += ',';
            append_47(out, c.extra()[i]);
        }
        out += ']';
    }
    out += '}';
}

}  // namespace

ChatComponent ChatComponent::text(std::string text) {
    ChatComponent c;
    c.text_ = std::move(text);
    return c;
}

ChatComponent ChatComponent::color(ChatColor color) && {
    color_ = color;
    hex_color_.reset();
    return std::move(*this);
}
ChatComponent ChatComponent::color(ChatColor color) const& {
    return ChatComponent(*this).color(color);
}

ChatComponent ChatComponent::extra(ChatComponent child) && {
    extra_.push_back(std::move(child));
    return std::move(*this);
}
ChatComponent ChatComponent::extra(ChatComponent child) const& {
    return ChatComponent(*this).extra(std::move(child));
}

ChatComponent ChatComponent::click_event(ClickEvent event) && {
    click_event_ = std::move(event);
    return std::move(*this);
}
ChatComponent ChatComponent::click_event(ClickEvent event) const& {
    return ChatComponent(*this).click_event(std::move(event));
}

ChatComponent ChatComponent::hover_event(HoverEvent event) && {
    hover_event_ = std::move(event);
    return std::move(*this);
}
ChatComponent ChatComponent::hover_event(HoverEvent event) const& {
    return ChatComponent(*this).hover_event(std::move(event));
}

std::string ChatComponent::to_plain_text() const {
    std::string out;
    append_plain_text(out);
    return out;
}

void ChatComponent::append_plain_text(std::string& out) const {
    if (text_) {
        out += *text_;
    } else if (translate_) {
        out += *translate_;
    }
    for (const auto& child : extra_) child.append_plain_text(out);
}

std::string ChatComponent::to_json_string() const {
    std::string out;
    out.reserve(128);
    try {
        append_47(out, *this);
    } catch (const std::exception& e) {
        // Out of memory: the client gets the empty text, the operator a log line.
        log_json_failure(e);
        return std::string(kEmptyTextJson);
    }
    return out;
}

JsonValue ChatComponent::serialize() const {
    JsonValue v = JsonValue::object();
    if (text_ || !translate_) v["text"] = text_ ? *text_ : std::string();
    if (translate_) v["translate"] = *translate_;
    if (!with_.empty()) {
        JsonValue& list = v["with"] = JsonValue::array();
        for (const auto& arg : with_) list.push_back(arg.serialize());
    }
    if (hex_color_) {
        v["color"] = *hex_color_;
    } else if (color_) {
        v["color"] = std::string(color_->json_name());
    }
    if (bold_) v["bold"] = *bold_;
    if (italic_) v["italic"] = *italic_;
    if (underlined_) v["underlined"] = *underlined_;
    if (strikethrough_) v["strikethrough"] = *strikethrough_;
    if (obfuscated_) v["obfuscated"] = *obfuscated_;
    if (insertion_) v["insertion"] = *insertion_;
    if (click_event_) v["clickEvent"] = click_event_->to_json_value();
    if (hover_event_) v["hoverEvent"] = hover_event_->to_json_value();
    if (!extra_.empty()) {
        JsonValue& list = v["extra"] = JsonValue::array();
        for (const auto& child : extra_) list.push_back(child.serialize());
    }
    return v;
}

}  // namespace orvane::types
