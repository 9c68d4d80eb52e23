// The panels of the screens between missions and of the level's shop as two
// `kygame` processes on 127.0.0.1 play them (tests/app/online/KyGamesOnLoopback.h),
// each on a whole-run script beside this file (each names its expected path)
// and a fixed seed of its own: the host's and the client's player at the city
// shop's counter are offered the same item at the same price, since the offer
// is drawn from the host profile's node map; and on the player setup screen
// each machine's copy of a player's panel follows that player's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/online/KyGamesOnLoopback.h"

// Unity builds put this file beside others with helpers of their own.
namespace PanelsProcess
{
// How long each process may take on a loaded machine under the sanitizers.
constexpr int kRunSeconds = 400;

std::string ShippedScript(const char* name)
{
    return KyGameScriptRun::ShippedScript(KyGameScriptRun::fs::path("online") / name);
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

// The state part of the panel's log line for a record it sends or follows:
// "Panel of user U sends the peers state NAME at slot ..." (or "follows its
// peer in state ..."), from the state's name on, for each such line in order.
std::vector<std::string> PanelRecords(const std::string& output, int user, const char* what)
{
    const std::string head = "Panel of user " + std::to_string(user) + " " + what + " state ";
    std::vector<std::string> records;
    for (const std::string& line : KyGameScriptRun::LinesWith(output, head))
        records.push_back(line.substr(line.find(head) + head.size()));
    return records;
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
    // The counter's card: over the worn item's (a gun for a gun) or alone
    // (a kind the player wears none of); the streets' counters sell both.
    EXPECT_TRUE(hosts.offer.find("over the worn item's card") != std::string::npos ||
                hosts.offer.find("with no worn item's card") != std::string::npos)
        << hosts.offer;
    // The client's player reaches the same counter: the same shop offers it
    // the same item for the same price.
    const std::vector<ShopOffer> clientOffers = ShopOffers(client.Output());
    const ShopOffer* clients = nullptr;
    for (const ShopOffer& offer : clientOffers)
        if (offer.shop == hosts.shop && offer.user == 1)
            clients = &offer;
    ASSERT_NE(clients, nullptr) << hosts.shop << " on the client\n" << games.Outputs();
    // The coins each player holds are his own: the offer is the line before them.
    const auto withoutCoins = [](const std::string& offer) { return offer.substr(0, offer.find("; the card counts")); };
    EXPECT_EQ(withoutCoins(clients->offer), withoutCoins(hosts.offer));
    EXPECT_NE(hosts.offer.find("; the card counts"), std::string::npos) << hosts.offer;
    EXPECT_EQ(client.TextAfter("level creation random seed = "), host.TextAfter("level creation random seed = "));
    for (const KyGameOnLoopback* game : {&host, &client})
        EXPECT_EQ(game->Count("Failed to get an inventory item type when generating choices"), 0) << game->Name();
}

// The host's group waits on its node map; the client goes offline from its
// own staging screen, searches there and joins, following the host onto the
// map. The host holds the player setup button and takes the group to the
// player setup; each player moves its own panel's cursor, and the other
// machine's copy of that panel follows it to the same state and cursor.
TEST(KyOnlinePanelsProcessTest, EachPlayersSetupPanelShowsOnTheOtherMachineWhereItsPlayerMovedIt)
{
    using namespace PanelsProcess;
    const std::string hostScript = ShippedScript("panels_mirror_host.script.txt");
    const std::string clientScript = ShippedScript("panels_mirror_client.script.txt");
    ASSERT_NE(hostScript.find("press pad0 back 20"), std::string::npos) << "the shipped script";
    ASSERT_NE(clientScript.find("follows its peer in state"), std::string::npos) << "the shipped script";
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", hostScript);
    KyGameOnLoopback& client = games.AddScripted("client", clientScript);
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("The node map takes the players' input", kRunSeconds)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kRunSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForOutput("Panel of user 1 follows its peer in state", 60)) << games.Outputs();
    ASSERT_TRUE(host.Stop(60.0)) << games.Outputs();

    // Each machine sends only its own player's panel: the panel as it opens,
    // then with the cursor moved. The other machine's copy of that panel
    // (away until its player's first status report) follows records it was
    // sent into the same state and cursor, the moved cursor last.
    for (const auto& [sender, follower, user] :
         {std::tuple<KyGameOnLoopback*, KyGameOnLoopback*, int>{&host, &client, 0}, {&client, &host, 1}})
    {
        const std::vector<std::string> sent = PanelRecords(sender->Output(), user, "sends the peers");
        ASSERT_GE(sent.size(), 2u) << sender->Name() << "\n" << games.Outputs();
        EXPECT_NE(sent.front(), sent.back()) << sender->Name() << ": the cursor moved";
        const std::vector<std::string> followed = PanelRecords(follower->Output(), user, "follows its peer in");
        ASSERT_FALSE(followed.empty()) << follower->Name() << "\n" << games.Outputs();
        for (const std::string& record : followed)
            EXPECT_NE(std::find(sent.begin(), sent.end(), record), sent.end()) << follower->Name() << ": " << record;
        EXPECT_EQ(followed.back(), sent.back()) << follower->Name();
        EXPECT_TRUE(PanelRecords(sender->Output(), user, "follows its peer in").empty()) << sender->Name();
        EXPECT_TRUE(PanelRecords(follower->Output(), user, "sends the peers").empty()) << follower->Name();
    }
}
