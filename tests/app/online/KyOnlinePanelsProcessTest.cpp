// The panels of the screens between missions and of the level's shop as two
// `kygame` processes on 127.0.0.1 play them (tests/app/online/KyGamesOnLoopback.h),
// each on a whole-run script beside this file (each names its expected path)
// and a fixed seed of its own: the host's and the client's player at the city
// shop's counter are offered the same item at the same price, since the offer
// is drawn from the host profile's node map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/online/KyGamesOnLoopback.h"

// Unity builds put this file beside others with helpers of their own.
namespace PanelsProcess
{
// How long each process may take on a loaded machine under the sanitizers.
constexpr int kRunSeconds = 240;

std::string ShippedScript(const char* name)
{
    return KyGameProcessSupport::ReadFile(KyGameProcessSupport::fs::path(KY_SOURCE_DIR) / "tests" / "app" /
                                          "online" / name);
}

// A shop's offer as the log gives it: "Shop N offers user U an item of kind K
// (NAME) for COST over the worn item's card".
struct ShopOffer
{
    std::string shop;   // "Shop N"
    int user = -1;
    std::string offer;  // from " an item of kind" on
};

std::vector<ShopOffer> ShopOffers(const std::string& output)
{
    std::vector<ShopOffer> offers;
    for (const std::string& line : KyGameScriptRun::LinesWith(output, "Shop "))
    {
        const size_t users = line.find(" offers user ");
        const size_t item = line.find(" an item of kind");
        if (users == std::string::npos || item == std::string::npos || item < users)
            continue;
        ShopOffer offer;
        offer.shop = line.substr(0, users);
        offer.user = std::atoi(line.c_str() + users + std::string(" offers user ").size());
        offer.offer = line.substr(item);
        offers.push_back(offer);
    }
    return offers;
}
}  // namespace PanelsProcess

// The host walks to the city's shop counter, then the client joins the
// running level and walks its own player there: the client's log shows the
// same shop offering its player the host's item at the host's price, over
// the worn item's card, as the host's log shows it for the host's player.
TEST(KyOnlinePanelsProcessTest, TheHostsAndTheClientsPlayerAtTheCitysShopCounterSeeTheSameOffer)
{
    using namespace PanelsProcess;
    const std::string hostScript = ShippedScript("panels_shop_host.script.txt");
    const std::string clientScript = ShippedScript("panels_shop_client.script.txt");
    ASSERT_NE(hostScript.find("press keyboard left"), std::string::npos) << "the shipped script";
    ASSERT_NE(clientScript.find("offers user 1 an item"), std::string::npos) << "the shipped script";
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", hostScript);
    KyGameOnLoopback& client = games.AddScripted("client", clientScript);
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("offers user 0 an item of kind", kRunSeconds)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kRunSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.Stop(60.0)) << games.Outputs();

    // The host's player stays at one counter; the offer shows again as the
    // client's player comes into the level.
    const std::vector<ShopOffer> hostOffers = ShopOffers(host.Output());
    ASSERT_FALSE(hostOffers.empty()) << games.Outputs();
    const ShopOffer& hosts = hostOffers.back();
    for (const ShopOffer& offer : hostOffers)
    {
        EXPECT_EQ(offer.shop, hosts.shop);
        EXPECT_EQ(offer.user, 0);
    }
    EXPECT_NE(hosts.offer.find("over the worn item's card"), std::string::npos) << hosts.offer;
    // The client's player reaches the same counter: the same shop offers it
    // the same item for the same price.
    const std::vector<ShopOffer> clientOffers = ShopOffers(client.Output());
    const ShopOffer* clients = nullptr;
    for (const ShopOffer& offer : clientOffers)
        if (offer.shop == hosts.shop && offer.user == 1)
            clients = &offer;
    ASSERT_NE(clients, nullptr) << hosts.shop << " on the client\n" << games.Outputs();
    EXPECT_EQ(clients->offer, hosts.offer);
    EXPECT_EQ(client.TextAfter("level creation random seed = "), host.TextAfter("level creation random seed = "));
    for (const KyGameOnLoopback* game : {&host, &client})
        EXPECT_EQ(game->Count("Failed to get an inventory item type when generating choices"), 0) << game->Name();
}
