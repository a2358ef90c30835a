// Text components as NBT: the writer (streamed or as entries, one content)
// and the budgeted reader of a client's NBT text.
#include "orvane/protocol/multiversion/nbt_text.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "orvane/common/utf8.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/types/chat/protocol_json.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

using types::ChatComponent;

namespace {

// Writes straight into a packet buffer.
class ByteSink {
public:
    // Keeps a reference to the caller's buffer, which must outlive the sink. What is written
    // cannot be taken back, so counts and tags have to be right when they are sent.
    explicit ByteSink(Bytes& out) : out_(out) {}
    void string(std::string_view name, std::string_view value) {
        named(kTagString, name);
        write_nbt_str_into(out_, value);
    }
    void byte(std::string_view name, std::int8_t v) {
        named(kTagByte, name);
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void int32(std::string_view name, std::int32_t v) {
        named(kTagInt, name);
        // The value goes out in big-endian order, as NBT requires; the unsigned copy keeps the
        // shifts well defined for negative numbers.
        const auto u = static_cast<std::uint32_t>(v);
        out_.insert(out_.end(),
                    {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                     static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
    }
    // Copies a ready-made entry; modern selects the list encoding used for lists nested in it.
    void entry(const NbtEntry& e, bool modern) {
        named(e.value.tag(), e.name);
        write_payload(out_, e.value, modern);
    }
    void begin_compound(std::string_view name) { named(kTagCompound, name); }
    void end_compound() { out_.push_back(kTagEnd); }
    // The count goes out before the elements, so exactly n begin_element and end_element pairs
    // must follow, or the reader loses its place.
    void begin_compound_list(std::string_view name, std::size_t n) {
        named(kTagList, name);
        out_.push_back(kTagCompound);
        const auto u = static_cast<std::uint32_t>(n);
        out_.insert(out_.end(),
                    {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                     static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
    }
    // A list element has neither tag nor name of its own, since the list header already gave the
    // type. Its start therefore writes nothing, while its end needs the closing tag.
    void begin_element() {}
    void end_element() { out_.push_back(kTagEnd); }
    // A list ends by its count, not by a marker.
    void end_list() {}

private:
    void named(std::uint8_t tag, std::string_view name) {
        out_.push_back(tag);
        write_nbt_str_into(out_, name);
    }
    Bytes& out_;
};

// Builds the same content as entries.
class TreeSink {
public:
    // Moves the root level out, so it is meant for one call, after each begin has had its matching
    // end.
    NbtEntries take() { return std::move(stack_.front()); }
    void string(std::string_view name, std::string_view value) {
        top().push_back({std::string(name), std::string(value)});
    }
    void byte(std::string_view name, std::int8_t v) { top().push_back({std::string(name), v}); }
    void int32(std::string_view name, std::int32_t v) { top().push_back({std::string(name), v}); }
    void entry(const NbtEntry& e, bool) { top().push_back(e); }
    // Opens a new level and remembers its name until the end call, because the parent entry can be
    // built only once the contents are complete.
    void begin_compound(std::string_view name) {
        names_.emplace_back(name);
        stack_.emplace_back();
    }
    void end_compound() {
        NbtEntries done = std::move(stack_.back());
        // The finished level must be popped before top() is called; otherwise the compound would
        // be appended to the level that is being closed.
        stack_.pop_back();
        top().push_back({std::move(names_.back()), NbtValue(std::move(done))});
        names_.pop_back();
    }
    // The count is not needed here, as the vector knows its own size. The list waits in lists_
    // while its elements are built on stack_.
    void begin_compound_list(std::string_view name, std::size_t) {
        names_.emplace_back(name);
        lists_.emplace_back();
    }
    void begin_element() { stack_.emplace_back(); }
    // Moves the finished element into the innermost open list, which is how a list within an
    // element keeps its items apart from those of the outer list.
    void end_element() {
        lists_.back().push_back(NbtValue(std::move(stack_.back())));
        stack_.pop_back();
    }
    void end_list() {
        top().push_back({std::move(names_.back()), NbtValue(std::move(lists_.back()))});
        lists_.pop_back();
        names_.pop_back();
    }

private:
    NbtEntries& top() { return stack_.back(); }
    // Begins with one empty level, the root, so top() is valid before any begin call.
    std::vector<NbtEntries> stack_{1};
    std::vector<NbtList> lists_;
    // Names of the open compounds and lists together, innermost last. This works because the two
    // kinds nest strictly and close in reverse order.
    std::vector<std::string> names_;
};

// Turns the text of a change_page click into a page of at least 1. " 7 " gives 7 and "+3" gives 3,
// while "", "0", "-2", "5x" and a number too large for an int all give 1.
std::int32_t page_number(std::string_view value) {
    const std::string_view text = common::trim_white_space(value);
    std::string_view digits = text;
    bool plus = false;
    // std::from_chars accepts a minus sign but no plus, so a single leading plus is removed by
    // hand.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        plus = true;
    }
    if (digits.empty() || (plus && digits.front() == '-')) return 1;
    std::int32_t page = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
    // Comparing ptr with the end rejects trailing characters, which from_chars would otherwise
    // leave unread without an error.
    if (ec != std::errc() || ptr != digits.data() + digits.size() || page < 1) return 1;
    return page;
}

// Writes the fields of one component through either sink, so bytes and entries get the same
// content in the same order. Arguments and children recurse into it. It does not open or close the
// compound around the component; the caller or the element calls do that.
template <class Sink>
void encode_component(Sink& s, const ChatComponent& c, std::int32_t protocol) {
    // Text wins when both text and translate are set. With neither, an empty text is written so
    // that the compound still has content to be read as a component.
    if (c.text()) {
        s.string("text", *c.text());
    } else if (!c.translate()) {
        s.string("text", "");
    } else {
        s.string("translate", *c.translate());
        if (!c.with().empty()) {
            // The list is left out when empty. The size passed here has to match the loop below,
            // because ByteSink writes it at once.
            s.begin_compound_list("with", c.with().size());
            for (const auto& arg : c.with()) {
                s.begin_element();
                encode_component(s, arg, protocol);
                s.end_element();
            }
            s.end_list();
        }
    }
    // The exact hex colour takes precedence over a named one, and at most one "color" field is
    // written.
    if (c.hex_color())
        s.string("color", *c.hex_color());
    else if (c.color())
        s.string("color", c.color()->json_name());
    // An unset style is left out so that it is inherited from the parent, while an explicit false
    // is written as 0 and switches the inherited style off.
    const auto style = [&](std::string_view name, const std::optional<bool>& v) {
        if (v) s.byte(name, *v ? 1 : 0);
    };
    style("bold", c.bold());
    style("italic", c.italic());
    style("underlined", c.underlined());
    style("strikethrough", c.strikethrough());
    style("obfuscated", c.obfuscated());
    if (c.insertion()) s.string("insertion", *c.insertion());
    if (const auto& click = c.click_event()) {
        const std::string_view action = types::json_name(click->action);
        // Up to this version the event is "clickEvent" with its argument in "value". From 1.21.5
        // it is "click_event", and the name and type of the argument field depend on the action.
        if (protocol < v1_21_5) {
            s.begin_compound("clickEvent");
            s.string("action", action);
            s.string("value", click->value);
            // In the newer form an open_url event whose address does not pass the check is left
            // out whole; the text of the component is still sent.
            s.end_compound();
        } else if (click->action != types::ClickAction::open_url ||
                   is_valid_http_url(click->value)) {
            s.begin_compound("click_event");
            s.string("action", action);
            switch (click->action) {
                case types::ClickAction::open_url:
                    s.string("url", click->value);
                    break;
                case types::ClickAction::run_command:
                case types::ClickAction::suggest_command:
                    s.string("command", sanitize_command_str(click->value));
                    break;
                case types::ClickAction::change_page:
                    // The page is an int in this form, whereas the older branch sends the stored
                    // text.
                    s.int32("page", page_number(click->value));
                    break;
                case types::ClickAction::copy_to_clipboard:
                    s.string("value", click->value);
                    break;
            }
            s.end_compound();
        }
    }
    if (const auto& hover = c.hover_event()) {
        // The hover encoder may return no entry, in which case the field is simply absent.
        if (auto entry = encode_hover_event_nbt(*hover, protocol))
            s.entry(*entry, modern_lists_for(protocol));
    }
    if (!c.extra().empty()) {
        s.begin_compound_list("extra", c.extra().size());
        for (const auto& child : c.extra()) {
            s.begin_element();
            encode_component(s, child, protocol);
            s.end_element();
        }
        s.end_list();
    }
}

}  // namespace

// Appends the fields and the closing tag, but not the opening compound tag, which the caller must
// have written first.
void stream_chat_component_nbt_body(Bytes& out, const ChatComponent& component,
                                    std::int32_t protocol) {
    ByteSink sink(out);
    encode_component(sink, component, protocol);
    // encode_component closes the compounds it opens itself, not the root, so the root's end tag
    // is added here.
    out.push_back(kTagEnd);
}

// The same walk as the streamed form, collected as entries. No end tag is needed, since the entry
// list is itself the body of the compound.
NbtEntries chat_component_to_nbt_entries_impl(const ChatComponent& component,
                                              std::int32_t protocol) {
    TreeSink sink;
    encode_component(sink, component, protocol);
    return sink.take();
}

NbtEntries chat_component_to_nbt_entries_for_version(const ChatComponent& component,
                                                     std::int32_t protocol) {
    return chat_component_to_nbt_entries_impl(component, protocol);
}

// Uses the fixed protocol 765, which means the older "clickEvent" shape. A caller that knows the
// receiver's protocol has the _for_version function.
NbtEntries chat_component_to_nbt_entries(const ChatComponent& component) {
    return chat_component_to_nbt_entries_impl(component, 765);
}

// Gives a nameless root: the compound tag is followed directly by the first field, without a root
// name.
Bytes encode_chat_component_nbt_for_version(const ChatComponent& component, std::int32_t protocol) {
    Bytes out;
    out.push_back(kTagCompound);
    stream_chat_component_nbt_body(out, component, protocol);
    return out;
}

Bytes encode_chat_component_nbt(const ChatComponent& component) {
    return encode_chat_component_nbt_for_version(component, 765);
}

// Appends the component in the form the protocol expects: nameless NBT from 1.20.3, and before
// that a JSON string with a VarInt length. read_text_component makes its choice at the same
// version, and the two have to stay in step.
void write_text_component(Bytes& out, const ChatComponent& component, std::int32_t protocol) {
    if (protocol >= v1_20_3) {
        out.push_back(kTagCompound);
        stream_chat_component_nbt_body(out, component, protocol);
        return;
    }
    const std::string json =
        protocol < v1_16 ? component.to_json_string_legacy() : component.to_json_string();
    PacketWriter w;
    // The prefix counts UTF-8 bytes, not characters, so a single "é" adds two.
    w.write_varint(static_cast<std::int32_t>(json.size()));
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
    out.insert(out.end(), json.begin(), json.end());
}

ProtocolResult<ChatComponent> read_text_component(PacketReader& reader, std::int32_t protocol) {
    if (protocol >= v1_20_3) {
        // Each component starts with a full standard budget; use the _with_budget function when
        // several values are to share one.
        NbtBudget budget = NbtBudget::standard();
        return decode_chat_component_nbt_with_budget(reader, budget);
    }
    // The length bound is applied while reading, before any JSON is parsed.
    auto text = reader.read_string_bounded(32767);
    if (!text) return fail(text.error());
    auto c = ChatComponent::from_json_str(*text);
    if (!c) return fail(ProtocolError::Json{c.error().to_string()});
    return std::move(*c);
}

// Reads a nameless root tag and accepts four shapes: a number, a string, a list or a compound. The
// same budget first pays for the raw NBT and then for the components made from it, so both stages
// are bounded together.
ProtocolResult<ChatComponent> decode_chat_component_nbt_with_budget(PacketReader& reader,
                                                                    NbtBudget& budget) {
    auto tag = reader.read_u8();
    if (!tag) return fail(tag.error());
    if (auto c = budget.charge_bytes(1); !c) return fail(c.error());
    // Number tags. The conversion gives an empty optional only for array values, which cannot
    // occur here, so the inner dereference below is valid.
    if (*tag >= 1 && *tag <= 6) {
        auto v = read_nbt_payload_with_budget(reader, *tag, 0, budget);
        if (!v) return fail(v.error());
        auto c = nbt_value_to_chat_component(*v, budget);
        if (!c) return fail(c.error());
        return std::move(**c);
    }
    if (*tag == kTagString) {
        // read_nbt_str_with_budget charges bytes alone. The node and the component are charged
        // here because this path bypasses the payload reader and the value converter that would do
        // so.
        if (auto c = budget.charge_nodes(1); !c) return fail(c.error());
        if (auto c = budget.charge_chat_component(); !c) return fail(c.error());
        auto s = read_nbt_str_with_budget(reader, budget);
        if (!s) return fail(s.error());
        return ChatComponent::text(std::move(*s));
    }
    if (*tag == kTagList) {
        auto v = read_nbt_payload_with_budget(reader, kTagList, 0, budget);
        if (!v) return fail(v.error());
        // For the list tag a successful read holds an NbtList, so the pointer is not null.
        return nbt_list_to_chat_component(*v->get_if<NbtList>(), budget);
    }
    if (*tag == kTagCompound) {
        auto entries = read_compound_entries_with_budget(reader, 0, budget);
        if (!entries) return fail(entries.error());
        return nbt_entries_to_chat_component(*entries, budget);
    }
    // Arrays and the end tag are refused as a root, although an array nested in a list is merely
    // skipped.
    return fail(ProtocolError::InvalidNbt{fmt::format(
        "expected primitive (0x01..=0x06), TAG_String (0x08), TAG_List (0x09), or TAG_Compound "
        "(0x0A) for text component, got 0x{:02X}",
        *tag)});
}

ProtocolResult<ChatComponent> decode_chat_component_nbt(PacketReader& reader) {
    NbtBudget budget = NbtBudget::standard();
    return decode_chat_component_nbt_with_budget(reader, budget);
}

// The result has two layers. A failure means that an exhausted budget or a bad hover event stops
// the whole conversion; an empty optional means the value has no text form, and the caller passes
// over it.
ProtocolResult<std::optional<ChatComponent>> nbt_value_to_chat_component(const NbtValue& value,
                                                                         NbtBudget& budget) {
    using Out = std::optional<ChatComponent>;
    return std::visit(
        [&](const auto& x) -> ProtocolResult<Out> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, NbtList>) {
                auto c = nbt_list_to_chat_component(x, budget);
                if (!c) return fail(c.error());
                return Out(std::move(*c));
            } else if constexpr (std::is_same_v<T, NbtEntries>) {
                auto c = nbt_entries_to_chat_component(x, budget);
                if (!c) return fail(c.error());
                return Out(std::move(*c));
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> ||
                                 std::is_same_v<T, std::vector<std::int32_t>> ||
                                 std::is_same_v<T, std::vector<std::int64_t>>) {
                // Byte, int and long arrays have no text form. Nothing is charged, as no component
                // is made.
                return Out();
            } else {
                // Charged for strings and numbers alone. Lists and compounds charge in their own
                // functions, and a charge for them here would count them twice.
                if (auto c = budget.charge_chat_component(); !c) return fail(c.error());
                if constexpr (std::is_same_v<T, std::string>) {
                    return Out(ChatComponent::text(x));
                } else if constexpr (std::is_same_v<T, float>) {
                    return Out(ChatComponent::text(nbt_float_text(x)));
                } else if constexpr (std::is_same_v<T, double>) {
                    return Out(ChatComponent::text(nbt_double_text(x)));
                } else {
                    // Whole numbers of any width print as decimal, so a byte of 1 becomes "1" and
                    // not "true".
                    return Out(ChatComponent::text(std::to_string(static_cast<std::int64_t>(x))));
                }
            }
        },
        value.value());
}

// The first convertible element becomes the parent and the others are appended to its extra: ["a",
// "b", "c"] gives "a" with the children "b" and "c". The later ones therefore inherit the style of
// the first.
ProtocolResult<ChatComponent> nbt_list_to_chat_component(const NbtList& elements,
                                                         NbtBudget& budget) {
    std::optional<ChatComponent> result;
    for (const auto& e : elements) {
        auto c = nbt_value_to_chat_component(e, budget);
        if (!c) return fail(c.error());
        if (!*c) continue;
        if (!result)
            result = std::move(**c);
        else
            result->extra().push_back(std::move(**c));
    }
    // Reached without a result when the list is empty or holds nothing but arrays. An empty text
    // stands in for it and is charged like any other component.
    if (result) return std::move(*result);
    if (auto c = budget.charge_chat_component(); !c) return fail(c.error());
    return ChatComponent::text("");
}

namespace {

// Converts the elements in order. Arrays are dropped, so the output can be shorter than the list,
// and the first failure ends the conversion.
ProtocolResult<std::vector<ChatComponent>> convert_all(const NbtList& list, NbtBudget& budget) {
    std::vector<ChatComponent> out;
    for (const auto& e : list) {
        auto c = nbt_value_to_chat_component(e, budget);
        if (!c) return fail(c.error());
        if (*c) out.push_back(std::move(**c));
    }
    return out;
}

// Accepts exactly a hash and six hex digits in either case: "#FFaa00" passes and "#FFF" does not.
bool is_hex_colour(std::string_view s) {
    if (s.size() != 7 || s[0] != '#') return false;
    // The cast matters because std::isxdigit is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    for (char ch : s.substr(1))
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Reads both the older and the newer click event shape. The fields may come in any order, so
// action and argument are gathered first and joined at the end. The argument field is not matched
// against the action; the last one present wins.
std::optional<types::ClickEvent> click_from(const NbtEntries& entries, bool& has_action) {
    std::optional<types::ClickAction> action;
    has_action = false;
    std::string value;
    for (const auto& e : entries) {
        const auto* s = e.value.get_if<std::string>();
        if (e.name == "action") {
            if (s) {
                action = types::click_action_from_json_name(*s);
                has_action = action.has_value();
            }
        } else if (e.name == "url" || e.name == "value" || e.name == "command" ||
                   e.name == "page") {
            if (s) value = *s;
            if (e.name == "page") {
                // ClickEvent stores its argument as text, so page 3 becomes "3"; page_number turns
                // it back into an int when writing.
                if (const auto* i = e.value.get_if<std::int32_t>()) value = std::to_string(*i);
            }
        }
    }
    // Without a known action there is no event, even if an argument was found. A missing argument,
    // by contrast, leaves an empty value.
    if (!action) return std::nullopt;
    return types::ClickEvent{*action, std::move(value)};
}

}  // namespace

ProtocolResult<ChatComponent> nbt_entries_to_chat_component(const NbtEntries& entries,
                                                            NbtBudget& budget) {
    // Undoes the wrapper that write_list puts around elements of mixed lists: {"": "hi"} becomes
    // the text "hi". If the wrapped value is an array, control falls through and yields a
    // component without content.
    if (entries.size() == 1 && entries[0].name.empty()) {
        auto c = nbt_value_to_chat_component(entries[0].value, budget);
        if (!c) return fail(c.error());
        if (*c) return std::move(**c);
    }
    // Charged after the unwrapping, since the wrapped value has already paid for its own
    // component.
    if (auto c = budget.charge_chat_component(); !c) return fail(c.error());
    ChatComponent out;
    for (const auto& e : entries) {
        // One pointer for each type of interest. A field with a known name but the wrong type
        // matches no branch below and is ignored, just like an unknown name.
        const auto* s = e.value.get_if<std::string>();
        const auto* list = e.value.get_if<NbtList>();
        const auto* b = e.value.get_if<std::int8_t>();
        const auto* compound = e.value.get_if<NbtEntries>();
        if (e.name == "text" && s) {
            out.text() = *s;
        } else if (e.name == "translate" && s) {
            out.translate() = *s;
        } else if (e.name == "insertion" && s) {
            out.insertion() = *s;
        } else if ((e.name == "with" || e.name == "extra") && list) {
            // Children are converted recursively against the same budget, and a failure in one of
            // them fails the whole component.
            auto children = convert_all(*list, budget);
            if (!children) return fail(children.error());
            (e.name == "with" ? out.with() : out.extra()) = std::move(*children);
        } else if (e.name == "color" && s) {
            // "reset" clears both colour fields. The two branches after it set one and clear the
            // other, so the pair never holds two colours at once; the writer would otherwise
            // prefer a stale hex value. An unknown name leaves the colour as it was.
            if (*s == "reset") {
                out.color().reset();
                out.hex_color().reset();
            } else if (is_hex_colour(*s)) {
                out.hex_color() = *s;
                out.color().reset();
            } else if (auto named = types::ChatColor::from_json_name(*s)) {
                out.color() = *named;
                out.hex_color().reset();
            }
        } else if (b && (e.name == "bold" || e.name == "italic" || e.name == "underlined" ||
                         e.name == "strikethrough" || e.name == "obfuscated")) {
            // Any non-zero byte counts as true. An explicit 0 is stored as false, which differs
            // from an unset style.
            const bool on = *b != 0;
            if (e.name == "bold") out.bold() = on;
            if (e.name == "italic") out.italic() = on;
            if (e.name == "underlined") out.underlined() = on;
            if (e.name == "strikethrough") out.strikethrough() = on;
            if (e.name == "obfuscated") out.obfuscated() = on;
        } else if ((e.name == "clickEvent" || e.name == "click_event") && compound) {
            bool has_action = false;
            // An unusable click event leaves the field empty and the component intact, whereas a
            // hover event that fails to decode, below, ends the conversion.
            out.click_event() = click_from(*compound, has_action);
        } else if ((e.name == "hoverEvent" || e.name == "hover_event") && compound) {
            auto hover = decode_hover_event_nbt(*compound, budget);
            if (!hover) return fail(hover.error());
            out.hover_event() = std::move(*hover);
        }
    }
    return out;
}

bool is_valid_http_url(std::string_view text) {
    return types::is_valid_click_url(text);
}

std::string sanitize_command_str(std::string_view text) {
    return types::sanitize_command_str(text);
}

}  // namespace orvane::protocol::multiversion
