// Benchmarks of the command registry: dispatching a line to a handler
// (direct name, alias, with a permission check) and completing a label.
#include <benchmark/benchmark.h>

#include <memory>

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/services.hpp"

namespace {

using namespace orvane::plugin;

// Times the command registry with handlers that do almost nothing, so the figures are mostly the
// registry's own work. Each benchmark builds a Fixture before its loop, which registers 52
// commands, and then sends the same line through dispatch or tab_complete on every pass. Results
// go to DoNotOptimize and are not checked, so a changed command name would silently time a
// different path.
class NoopHandler : public CommandHandler {
public:
    explicit NoopHandler(CommandDescription described) : described_(std::move(described)) {}
    CommandDescription describe() const override { return described_; }
    orvane::common::Result<void> execute(const CommandContext& context) override {
        // Reading the argument count makes the parsed arguments an observable input of the
        // handler.
        benchmark::DoNotOptimize(context.args.size());
        return {};
    }

private:
    CommandDescription described_;
};

struct Fixture {
    CommandRegistry registry = CommandRegistry::with_services(std::make_shared<ServiceRegistry>());
    std::shared_ptr<PermissionProvider> permissions = std::make_shared<DefaultPermissionManager>();
    CommandSender player =
        CommandSender::player("Steve", orvane::common::Uuid::name_based_md5("Steve"));

    Fixture() {
        // These fill the registry with cmd0 to cmd49, so lookups run against a populated table.
        for (int i = 0; i < 50; ++i) {
            registry.register_command("orvane", std::make_shared<NoopHandler>(CommandDescription{
                                                    "cmd" + std::to_string(i), {}, "", "", {}}));
        }
        registry.register_command("orvane", std::make_shared<NoopHandler>(CommandDescription{
                                                "tp", {"teleport"}, "", "", {}}));
        // This is the only command registered with a permission string, and the permission
        // benchmark depends on it.
        registry.register_command("orvane", std::make_shared<NoopHandler>(CommandDescription{
                                                "stop", {}, "", "", "orvane.command.stop"}));
    }
};

void BM_DispatchByName(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        auto result = f.registry.dispatch(CommandSender::console(), "/tp Steve 10 64 10", nullptr,
                                          f.permissions, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DispatchByName);

void BM_DispatchByAlias(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // The alias is registered in lower case, so this line matches only if the lookup ignores
        // letter case.
        auto result = f.registry.dispatch(CommandSender::console(), "/TELEPORT Steve", nullptr,
                                          f.permissions, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DispatchByAlias);

void BM_DispatchWithPermissionCheck(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // The sender is the fixture's player, not the console as in the other benchmarks.
        auto result = f.registry.dispatch(f.player, "/stop", nullptr, f.permissions, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DispatchWithPermissionCheck);

void BM_DispatchUnknown(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        auto result = f.registry.dispatch(CommandSender::console(), "/nosuch a b", nullptr,
                                          f.permissions, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DispatchUnknown);

void BM_CompleteLabel(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // With no space after it, the label is still being typed. As a prefix, "/cmd1" fits cmd1
        // and cmd10 to cmd19, 11 of the registered names.
        auto labels = f.registry.tab_complete(CommandSender::console(), "/cmd1", nullptr,
                                              f.permissions, nullptr);
        benchmark::DoNotOptimize(labels);
    }
}
BENCHMARK(BM_CompleteLabel);

}  // namespace
