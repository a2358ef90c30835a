// One Item Shop click's work: the viewer's catalogue with two category
// providers and 100 plug-in items, then the screen of the category on view.
#include <benchmark/benchmark.h>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/screens.hpp"
#include "orvane/testkit/fake_server.hpp"

using namespace orvane;
using namespace orvane::dizeraz;

namespace {

// A plug-in's category of ten items, made once and handed out as copies.
class Provider : public dizeraz_api::ShopCategoryProvider {
public:
    // The item ids are the category id with a digit added, "gear0" to "gear9" for example, so the
    // items of two providers cannot clash as long as the providers' own ids differ.
    explicit Provider(const std::string& id) {
        category_ = {id, "Orvane " + id, {}, {1, 1, 0, std::nullopt}, 8};
        for (int i = 0; i < 10; ++i) {
            dizeraz_api::ShopItemDef item;
            item.id = id + std::to_string(i);
            item.category = id;
            item.display_name = "§bOrvane item";
            item.item =
                types::ItemStack{1, 1, 0, std::nullopt}.with_display("§bOrvane", {"§7lore"});
            item.price = 3;
            category_.items.push_back(item);
        }
    }
    // Ignores the player and the team, so every viewer gets the same ten items. The return by
    // value means that copying them is part of the timed click.
    dizeraz_api::ShopCategoryDef category_for(const common::Uuid&,
                                              dizeraz_api::TeamColor) override {
        return category_;
    }
    // Returns a successful result holding false, not an error. The benchmark itself buys nothing;
    // the method is here because the interface asks for it.
    common::Result<bool> handle_purchase(std::string_view, const common::Uuid&, std::string_view,
                                         plugin::ServerHandle&) override {
        return false;
    }

private:
    // Filled in the constructor and only read afterwards.
    dizeraz_api::ShopCategoryDef category_;
};

// Everything up to the loop is preparation. The timed part builds the catalogue anew on each pass
// and hands it to the screen builder, as nothing is kept from one click to the next.
void ShopClickCatalogueAndScreen(benchmark::State& state) {
    testkit::FakeServer server;
    server.set_call_log(false);
    server.set_language(types::ServerLanguage::En);
    const common::Uuid player = server.add_player("Orvane");
    server.set_slot_direct(player, 9, types::ItemStack{265, 40, 0, std::nullopt});
    const std::vector<std::shared_ptr<dizeraz_api::ShopCategoryProvider>> providers{
        std::make_shared<Provider>("gear"), std::make_shared<Provider>("more")};
    std::vector<dizeraz_api::ShopItemDef> items;
    for (int i = 0; i < 100; ++i) {
        dizeraz_api::ShopItemDef item;
        item.id = "ext" + std::to_string(i);
        // Splits the items evenly: ext0, ext2 and so on join "blocks", the category whose screen
        // is built below, while ext1, ext3 and so on go to "orvane_extras". So 50 items weigh on
        // both the catalogue and the screen, and 50 on the catalogue alone.
        item.category = i % 2 == 0 ? "blocks" : "orvane_extras";
        item.display_name = "Extra";
        item.item = types::ItemStack{35, 16, 0, std::nullopt};
        item.team_colored = true;
        item.price = 4;
        items.push_back(item);
    }
    const dizeraz_api::DizerazPlayerStats stats;
    const PermanentGear gear{1, 1, 2, 2};
    for (auto _ : state) {
        const auto catalogue =
            shop::build_shop_categories_localized(player, dizeraz_api::TeamColor::Blue, gear, stats,
                                                  items, providers, types::ServerLanguage::En);
        auto screen = shop::build_shop_gui_items(server, player, "blocks", gear, catalogue);
        benchmark::DoNotOptimize(screen);
    }
}
BENCHMARK(ShopClickCatalogueAndScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
