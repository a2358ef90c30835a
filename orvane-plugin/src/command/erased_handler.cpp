// The module-crossing command handler record, its entry points and the
// server's builder of the reported CommandDescription.
#include <string>

#include "orvane/common/log.hpp"
#include "orvane/plugin/command.hpp"

namespace orvane::plugin {
namespace {

constexpr common::log::Logger logger{"orvane_plugin::command"};

void log_drop_panic(void*, const char* data, std::size_t size) noexcept {
    try {
        logger.error("command handler destructor panicked during drop",
                     {{"panic", std::string_view(data, size)}});
    } catch (...) {  // logging ran out of memory: nothing more to do
    }
}

}  // namespace

namespace detail {
TextSink command_drop_reporter() noexcept {
    return TextSink{nullptr, &log_drop_panic};
}
}  // namespace detail

std::string_view to_string(CommandDispatchResult::Kind kind) {
    switch (kind) {
        case CommandDispatchResult::Kind::Executed:
            return "executed";
        case CommandDispatchResult::Kind::UnknownCommand:
            return "unknown command";
        case CommandDispatchResult::Kind::NoPermission:
            return "no permission";
        case CommandDispatchResult::Kind::Failed:
            return "failed";
    }
    return "failed";
}

CommandDescriptionSink HostCommandDescriptionBuilder::sink() noexcept {
    return CommandDescriptionSink{this, &HostCommandDescriptionBuilder::set_fields,
                                  &HostCommandDescriptionBuilder::push_alias};
}

void HostCommandDescriptionBuilder::set_fields(void* context, const char* name,
                                               std::size_t name_size, const char* description,
                                               std::size_t description_size, const char* usage,
                                               std::size_t usage_size, const char* permission,
                                               std::size_t permission_size) noexcept {
    auto* self = static_cast<HostCommandDescriptionBuilder*>(context);
    try {
        self->described_.name.assign(name, name_size);
        self->described_.description.assign(description, description_size);
        self->described_.usage.assign(usage, usage_size);
        if (permission != nullptr) {
            self->described_.permission.emplace(permission, permission_size);
        } else {
            self->described_.permission.reset();
        }
        self->fields_set_ = true;
    } catch (...) {  // out of memory: the description counts as not reported
        self->fields_set_ = false;
    }
}

void HostCommandDescriptionBuilder::push_alias(void* context, const char* alias,
                                               std::size_t size) noexcept {
    auto* self = static_cast<HostCommandDescriptionBuilder*>(context);
    try {
        self->described_.aliases.emplace_back(alias, size);
    } catch (...) {  // out of memory: the alias is lost
    }
}

ErasedCommandHandler ErasedCommandHandler::make(std::shared_ptr<CommandHandler> handler) {
    ErasedCommandHandler record;
    record.describe_erased = &describe_impl;
    record.execute_erased = &execute_impl;
    record.tab_complete_erased = &tab_complete_impl;
    record.drop_erased = &drop_impl;
    record.data = detail::ErasedCell<Cell>::make(std::move(handler));
    return record;
}

bool ErasedCommandHandler::describe_impl(void* data, const CommandDescriptionSink* sink,
                                         TextSink panic) noexcept {
    return catch_panic(panic, [&] {
        const Cell& handler = detail::ErasedCell<Cell>::get(data);
        if (handler == nullptr) throw std::string("command handler is null");
        const CommandDescription described = handler->describe();
        const std::string* permission = described.permission ? &*described.permission : nullptr;
        sink->set_fields(sink->context, described.name.data(), described.name.size(),
                         described.description.data(), described.description.size(),
                         described.usage.data(), described.usage.size(),
                         permission != nullptr ? permission->data() : nullptr,
                         permission != nullptr ? permission->size() : 0);
        for (const std::string& alias : described.aliases) {
            sink->push_alias(sink->context, alias.data(), alias.size());
        }
    });
}

bool ErasedCommandHandler::execute_impl(void* data, const CommandContext* context, TextSink error,
                                        TextSink panic) noexcept {
    bool succeeded = false;
    const bool returned = catch_panic(panic, [&] {
        common::Result<void> result = detail::ErasedCell<Cell>::get(data)->execute(*context);
        if (result) {
            succeeded = true;
        } else {
            error(result.error().message());
        }
    });
    return returned && succeeded;
}

void ErasedCommandHandler::tab_complete_impl(void* data, const CommandContext* context,
                                             TextSink suggestion, TextSink panic) noexcept {
    catch_panic(panic, [&] {
        const std::vector<std::string> suggestions =
            detail::ErasedCell<Cell>::get(data)->tab_complete(*context);
        for (const std::string& text : suggestions) suggestion(text);
    });
}

void ErasedCommandHandler::drop_impl(void* data, TextSink panic) noexcept {
    detail::ErasedCell<Cell>::destroy(data, panic);
}

}  // namespace orvane::plugin
