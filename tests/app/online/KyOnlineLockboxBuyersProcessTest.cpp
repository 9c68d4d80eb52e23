// Two players of an online mission ask for the same train shop slot on the
// mothership deck, as two `kygame` processes on 127.0.0.1 play it
// (tests/app/online/KyGamesOnLoopback.h), each on a whole-run script beside
// this file (lockbox_two_buyers_*.script.txt, each with its expected path)
// and a fixed seed of its own. The client's player walks over the city
// street's coins (they pay every player), both lose the level and land on
// the deck with enough to pay for the first sign's slot. The host's player
// comes under that sign first, the client's player after it, and both press
// Interact once the host has refused the client's player the slot. The
// host decides who holds a slot: one sale, the same on both machines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/online/KyGamesOnLoopback.h"

// Unity builds put this file beside others with helpers of their own.
namespace LockboxBuyers
{
// How long each process may take on a loaded machine under the sanitizers:
// the lost level runs about three minutes of game time.
constexpr int kRunSeconds = 900;

std::string ShippedScript(const char* name)
{
    return KyGameScriptRun::ShippedScript(KyGameScriptRun::fs::path("online") / name);
}

// The number after `key` in the line (-1 without it).
long long NumberAfter(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size());
}

// What a machine's log says of one sign's slot for one user: each line
// "Lockbox shop slot S offers user U ... for P; the user has C" or "... slot
// S refuses user U for reason R: price P, the user has C", in order.
struct SlotLine
{
    bool offered = false;
    long long reason = -1;  // a refusal's reason
    long long price = -1;
    long long has = -1;
};

std::vector<SlotLine> SlotLines(const std::string& output, int slot, int user)
{
    const std::string offers = "Lockbox shop slot " + std::to_string(slot) + " offers user " + std::to_string(user) + " ";
    const std::string refuses =
        "Lockbox shop slot " + std::to_string(slot) + " refuses user " + std::to_string(user) + " ";
    std::vector<SlotLine> lines;
    for (const std::string& line : KyGameScriptRun::LinesWith(output, "Lockbox shop slot "))
    {
        SlotLine entry;
        if (line.find(offers) != std::string::npos)
        {
            entry.offered = true;
            entry.price = NumberAfter(line, " for ");
        }
        else if (line.find(refuses) != std::string::npos)
        {
            entry.reason = NumberAfter(line, " for reason ");
            entry.price = NumberAfter(line, ": price ");
        }
        else
            continue;
        entry.has = NumberAfter(line, "the user has ");
        lines.push_back(entry);
    }
    return lines;
}
}  // namespace LockboxBuyers

// Both players lose the city with its three coins picked up (the failed
// mission keeps half of what they paid on each profile), land on the
// mothership deck and walk under the train shop's first sign, the host's
// player first. The host gives the slot to the player who asked first and
// refuses it to the other: the host's player buys it and pays its price;
// the client's player is refused (reason 8: the slot is held by another),
// and its Interact buys nothing. Both machines apply the one sale to the
// same buyer and show the slot bought; the buyer's profile reaches the
// other machine; a sign further on each log names what its player has left.
// Back at the licence terminal the client's player chooses the second card
// with Down, and the host's machine lights that card for him.
TEST(KyOnlineLockboxBuyersProcessTest, BothPlayersAskForTheSameSignAndOnlyTheHostsChoiceBuysIt)
{
    using namespace LockboxBuyers;
    KyGamesOnLoopback games;
    const std::string hostScript = ShippedScript("lockbox_two_buyers_host.script.txt");
    const std::string clientScript = ShippedScript("lockbox_two_buyers_client.script.txt");
    ASSERT_NE(hostScript.find("expect Lockbox shop slot 0"), std::string::npos) << "the shipped host script";
    ASSERT_NE(clientScript.find("expect Lockbox shop slot 0"), std::string::npos) << "the shipped client script";
    KyGameOnLoopback& host = games.AddScripted("host", hostScript);
    KyGameOnLoopback& client = games.AddScripted("client", clientScript);
    // The client starts once the host plays its level (a game loading its
    // level answers a search late).
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("Successfully loaded level.", 300)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kRunSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    // The host's script stays on the deck until it is stopped: it lights
    // the card the client's player chose at the terminal.
    ASSERT_TRUE(host.WaitForOutput("Lockbox shop slot 1 ", 60)) << games.Outputs();
    ASSERT_TRUE(host.WaitForOutput("User 1 chooses licence row 1 on another machine", 60)) << games.Outputs();
    const std::string hostOutput = host.Output();
    const std::string clientOutput = client.Output();
    ASSERT_TRUE(host.Stop(60.0)) << games.Outputs();

    const std::vector<std::string> path = {"state: RunMissionGameState.RunLevelState",
                                           "state: RunMissionGameState.FailLevelState",
                                           "state: RunMissionGameState.PostMissionLockboxLevelState",
                                           "menu: LockboxLevelMenu"};
    for (const std::string* output : {&hostOutput, &clientOutput})
        EXPECT_EQ(KyGameScriptRun::MissingInOrder(KyGameScriptRun::PathOf(*output), path), std::vector<std::string>{})
            << games.Outputs();

    // The host's player is user 0, the client's user 1; each machine logs
    // its own player's signs.
    const std::map<int, const std::string*> machineOf = {{0, &hostOutput}, {1, &clientOutput}};
    // One sale in all, the same on both machines: the buyer's machine gives
    // the item, both apply the grant and show the slot bought.
    const std::vector<std::string> granted = KyGameScriptRun::LinesWith(hostOutput, "Host granted shop item index");
    ASSERT_EQ(granted.size(), 1u) << games.Outputs();
    EXPECT_EQ(KyGameScriptRun::LinesWith(clientOutput, "Host granted shop item index"), granted) << games.Outputs();
    EXPECT_NE(granted[0].find("index 0 to game user index"), std::string::npos) << granted[0];
    EXPECT_NE(granted[0].find("the slot now offers a restock for"), std::string::npos) << granted[0];
    // The host's player asked first and holds the slot; the host refused it
    // to the client's player, once.
    const int buyer = int(NumberAfter(granted[0], "to game user index "));
    ASSERT_EQ(buyer, 0) << granted[0];
    const int other = 1;
    EXPECT_EQ(KyGameScriptRun::LinesWith(hostOutput, "control of shop item index 0:"),
              std::vector<std::string>{"control of shop item index 0: user 0 holds it"})
        << games.Outputs();
    EXPECT_EQ(KyGameScriptRun::LinesWith(hostOutput, "Host refuses user 1 control of shop item index 0:").size(), 1u)
        << games.Outputs();
    const std::vector<std::string> bought = KyGameScriptRun::LinesWith(*machineOf.at(buyer), "bought item kind");
    ASSERT_EQ(bought.size(), 1u) << games.Outputs();
    EXPECT_EQ(KyGameScriptRun::LinesWith(*machineOf.at(other), "bought item kind"), std::vector<std::string>{})
        << games.Outputs();
    for (const std::string* output : {&hostOutput, &clientOutput})
        EXPECT_EQ(KyGameScriptRun::LinesWith(*output, "Host denied the request"), std::vector<std::string>{})
            << games.Outputs();

    // The buyer's machine sends the changed profile: the other machine's
    // copy of the buyer gets what was paid and bought.
    const std::string& otherOutput = *machineOf.at(other);
    const size_t grantedAt = otherOutput.find("Host granted shop item index");
    ASSERT_NE(grantedAt, std::string::npos);
    EXPECT_NE(otherOutput.find("HandleProfileMessage Received profile from session user", grantedAt), std::string::npos)
        << games.Outputs();

    // The buyer was offered the slot with enough to pay, and paid its price.
    const std::vector<SlotLine> buyerFirst = SlotLines(*machineOf.at(buyer), 0, buyer);
    ASSERT_FALSE(buyerFirst.empty()) << games.Outputs();
    EXPECT_TRUE(buyerFirst.front().offered) << games.Outputs();
    const long long price = buyerFirst.front().price;
    const long long buyerCoins = buyerFirst.front().has;
    ASSERT_GT(price, 0) << games.Outputs();
    ASSERT_GE(buyerCoins, price) << "the buyer can pay\n" << games.Outputs();
    EXPECT_EQ(NumberAfter(bought[0], " for "), price) << bought[0];
    // The other player stood under the same sign, could have paid as well
    // and was refused because the slot was held: never offered it while he
    // stood there (on his way back to the terminal he passes under the sign
    // again, its slot bought).
    const std::string& otherLog = *machineOf.at(other);
    const std::vector<SlotLine> otherFirst =
        SlotLines(otherLog.substr(0, otherLog.find("Lockbox shop slot 1 ")), 0, other);
    ASSERT_FALSE(otherFirst.empty()) << games.Outputs();
    for (const SlotLine& line : otherFirst)
    {
        EXPECT_FALSE(line.offered) << games.Outputs();
        EXPECT_EQ(line.reason, 8) << games.Outputs();
    }
    const long long otherCoins = otherFirst.front().has;
    EXPECT_GE(otherCoins, price) << "the other player can pay\n" << games.Outputs();

    // A sign further on: the buyer has the price less, the other all of it.
    const std::vector<SlotLine> buyerNext = SlotLines(*machineOf.at(buyer), 1, buyer);
    const std::vector<SlotLine> otherNext = SlotLines(*machineOf.at(other), 1, other);
    ASSERT_FALSE(buyerNext.empty()) << games.Outputs();
    ASSERT_FALSE(otherNext.empty()) << games.Outputs();
    EXPECT_EQ(buyerNext.front().has, buyerCoins - price) << games.Outputs();
    EXPECT_EQ(otherNext.front().has, otherCoins) << games.Outputs();
}
