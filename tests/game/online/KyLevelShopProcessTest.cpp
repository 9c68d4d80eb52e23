// The in-level shop's control and a purchase between two games running as
// separate processes on 127.0.0.1 through the UDP transport: the joiner's
// player asks the host (game message 172) for a purchase it may not make yet,
// then for control of a shop, then buys there; the host decides each and
// tells both machines. The test program runs itself as each machine.
#include <string>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/pickups/KyLevelShopControlTracker.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kShopProcessMaxFrames = 4000;  // about 40 s of 10 ms frames
constexpr int32_t kShopProcessShop = 4242;
constexpr uint32_t kShopProcessItem = 0xC0FFEEu;
constexpr int32_t kShopProcessCount = 3;

// What one machine's tracker reported, as lines of the result file.
struct ShopProcessRecord
{
    bool host = false;
    std::ofstream* result = nullptr;
    int purchases = 0;
    int32_t lastBuyer = -2;
};

void ShopProcessControlChanged(void* owner, int32_t shop, int32_t user)
{
    *static_cast<ShopProcessRecord*>(owner)->result << "control " << shop << " " << user << "\n";
}

int32_t ShopProcessPurchaseCount(void* owner, int32_t shop)
{
    // Only the host's shop utility holds the shop.
    return static_cast<ShopProcessRecord*>(owner)->host && shop == kShopProcessShop ? kShopProcessCount : -1;
}

void ShopProcessPurchase(void* owner, int32_t shop, int32_t buyer, uint32_t item, int32_t count)
{
    auto* record = static_cast<ShopProcessRecord*>(owner);
    ++record->purchases;
    record->lastBuyer = buyer;
    *record->result << "purchase " << shop << " " << buyer << " " << std::hex << item << std::dec << " " << count
                    << "\n";
}

// The active game user index of this machine's own networked player; -1 while none.
int32_t ShopProcessLocalIndex(KyGameUserManager& users)
{
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        auto* user = dynamic_cast<KyGameUser*>(users.GetActiveGameUser(i));
        if (user != nullptr && user->GetNetworkPlayer() != nullptr && user->GetNetworkPlayer()->IsLocal() &&
            !user->IsOnHold())
            return i;
    }
    return -1;
}

int RunShopProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 4;
    {
        KySessionProcessGame machine(host, result);
        ShopProcessRecord record;
        record.host = host;
        record.result = &result;
        KyLevelShopControlTracker tracker;
        tracker.SetCallbacks(&record, &ShopProcessControlChanged, &ShopProcessPurchaseCount, &ShopProcessPurchase);
        machine.OnStarted([&] { tracker.Initialize(KyEntityHandle(), &machine.Users()); });

        int step = 0;
        int32_t me = -1;
        // The host only answers; the joiner asks.
        exitCode = machine.Run(kShopProcessMaxFrames, [&](int frame, KyGameUser&) {
            if (host)
                return false;
            if (me < 0)
            {
                me = ShopProcessLocalIndex(machine.Users());
                if (me >= 0)
                    result << "me " << me << "\n";
                return false;
            }
            // Every few frames, so that each answer has arrived before the next ask.
            if (frame % 20 != 0)
                return false;
            if (step == 0)
            {
                // Not the controller yet: the host refuses.
                step = tracker.SendRequestPurchase(kShopProcessShop, me, kShopProcessItem) ? 1 : 0;
            }
            else if (step == 1 && record.purchases == 1)
                step = tracker.SendRequestControl(kShopProcessShop, me, me) ? 2 : 1;
            else if (step == 2 && tracker.GetControllingUser(kShopProcessShop) == me)
                step = tracker.SendRequestPurchase(kShopProcessShop, me, kShopProcessItem) ? 3 : 2;
            else if (step == 3 && record.purchases == 2)
            {
                result << "free after purchase " << (tracker.GetControllingUser(kShopProcessShop) == -1) << "\n";
                machine.Session().LeaveSession(0);
                step = 4;
                return true;
            }
            return false;
        });
        if (machine.StartedSession() != nullptr)
            tracker.Shutdown(KyEntityHandle());
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyLevelShopProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunShopProcessChild))
        GTEST_SKIP() << "runs only as a child of KyLevelShopProcess.ControlAndPurchaseThroughTheHost";
}

TEST(KyLevelShopProcess, ControlAndPurchaseThroughTheHost)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyLevelShopProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    // The joiner's player index as both machines know it.
    const size_t at = results[1].find("me ");
    ASSERT_NE(at, std::string::npos) << results[1];
    const std::string me = results[1].substr(at + 3, results[1].find('\n', at) - at - 3);
    const std::string shop = std::to_string(kShopProcessShop);
    for (int i = 0; i < 2; ++i)
    {
        const std::string& text = results[i];
        const char* machine = i == 0 ? "host" : "joiner";
        // Refused first (buyer -1, count 0), then control, the purchase with
        // the host's count, and the shop free again: the same on both machines.
        const std::string expected = "purchase " + shop + " -1 c0ffee 0\n" + "control " + shop + " " + me + "\n" +
                                     "purchase " + shop + " " + me + " c0ffee 3\n" + "control " + shop + " -1\n";
        std::string events;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("purchase ", 0) == 0 || line.rfind("control ", 0) == 0)
                events += line + "\n";
        EXPECT_EQ(events, expected) << machine << ":\n" << text;
    }
    EXPECT_NE(results[1].find("free after purchase 1"), std::string::npos) << results[1];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
}
