// Fuzzes the Quick Buy editor: a stored layout (any keys and ids, from the
// statistics JSON on the first line) and a run of clicks on any slot. The
// editor state stays in range and the changed record still round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/quick_buy.hpp"
#include "orvane/testkit/fake_server.hpp"

using namespace orvane;
using namespace orvane::dizeraz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    auto parsed = dizeraz_api::DizerazPlayerStats::from_json(text.substr(0, cut));
    dizeraz_api::DizerazPlayerStats stats = parsed ? *parsed : dizeraz_api::DizerazPlayerStats{};
    const std::string_view clicks = cut == std::string_view::npos ? "" : text.substr(cut + 1);

    static testkit::FakeServer& server = *[] {
        auto* s = new testkit::FakeServer;  // lives for the whole run
        s->set_call_log(false);
        return s;
    }();
    static const common::Uuid player = server.add_player("Orvane");
    std::vector<dizeraz_api::ShopItemDef> extras;
    for (std::size_t i = 0; i < clicks.size() % 24; ++i) {
        dizeraz_api::ShopItemDef item;
        item.id = "x" + std::to_string(i);
        item.category = i % 3 == 0 ? "blocks" : "orvane_extras";
        item.item = types::ItemStack{1, 1, 0, std::nullopt};
        extras.push_back(item);
    }
    const auto catalogue =
        shop::build_shop_categories(player, dizeraz_api::TeamColor::Red, {}, stats, extras, {});
    const std::size_t pages = shop::quick_buy_page_count(shop::quick_buy_pool(catalogue).size());
    std::optional<std::string> selected;
    std::size_t page = 0;
    for (std::size_t i = 0; i + 1 < clicks.size() && i < 96; i += 2) {
        const auto low = static_cast<std::uint8_t>(clicks[i]);
        const auto high = static_cast<std::uint8_t>(clicks[i + 1]);
        const std::size_t slot = high == 0xFF ? SIZE_MAX : (std::size_t{high} << 8) % 4096 + low;
        if (high == 0xFE) page = low * 1000003ULL;  // a stored page far past the end
        const auto click = shop::handle_quick_buy_editor_click(player, slot, selected, page, stats,
                                                               catalogue, server);
        if (click.page >= pages) std::abort();
        selected = click.selected;
        page = click.page;
    }
    (void)shop::build_quick_buy_editor_items(stats, catalogue, selected, page,
                                             types::ServerLanguage::En);
    const auto back = dizeraz_api::DizerazPlayerStats::from_json(stats.to_json());
    if (!back || !(back->quick_buy == stats.quick_buy)) std::abort();
    return 0;
}
