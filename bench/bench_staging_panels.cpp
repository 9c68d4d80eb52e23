// The staging screen's per-frame panel sync with four seated users beside a
// reference: the four player cards refreshed from their users alone. And a
// setup panel's state message (126): written by the owner's panel and read
// by the panel of the same user on a peer, beside a plain copy of the same
// 40 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "bench/KyBenchSeatedUsers.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KySmartPointer.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/profile/KyGameUserProfile.h"

namespace
{
void BM_FourPlayerCardsRefreshReference(benchmark::State& state)
{
    // Set up ahead of the cards, which are given the menu manager in their constructor.
    KyBenchMenuClips rig(2048);
    KyBenchSeatedUsers users;
    KySmartPointer<KyPlayerInfoMenuItem> cards[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        // The card is told which seat it shows by the index passed to Setup, and the loop below
        // refreshes it from the user of that same index.
        cards[i] = new KyPlayerInfoMenuItem(&users, KyLocalizationManager::PeekInstance(), KyMenuManager::GetInstance());
        cards[i]->Setup(KyPlayerInfoMenuItem::kModeStaging, i, false);
    }
    KyBenchRatio::LoopClock clock;
    // One pass refreshes four cards, the share of a staging frame that SyncPanels is measured
    // against under the same key.
    for (auto _ : state)
        for (int32_t i = 0; i < 4; ++i)
            cards[i]->RefreshFromUser(users.GetActiveGameUser(i));
    KyBenchRatio::RecordReference("staging panels", state, clock);
    for (auto& card : cards)
        card->Destroy();
}
BENCHMARK(BM_FourPlayerCardsRefreshReference);

void BM_StagingSyncPanelsWithFourUsers(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    KyBenchSeatedUsers users;
    auto menu = std::make_unique<KyPlayerStagingMenu>(&users, nullptr, KyMenuManager::GetInstance());
    menu->OnEnterActivate("MainMenu");
    // Panel i must belong to user i before timing starts. With an empty or differently seated
    // panel, SyncPanels would be timed on other work than the four refreshes of the reference.
    for (int32_t i = 0; i < 4; ++i)
        if (menu->GetPanel(i) == nullptr || menu->GetPanel(i)->GetUserIndex() != i)
        {
            state.SkipWithError("the four users did not take their panels");
            // Leaves before the clock is made, so a failed setup reports no ratio.
            return;
        }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        menu->SyncPanels();
    KyBenchRatio::ReportRatio("staging panels", state, clock);
    // The menu is deactivated before it is unloaded, and both happen while the users and the rig
    // still exist: they are declared earlier, so they are destroyed after the menu.
    menu->OnExitDeactivate();
    menu->Unload();
}
BENCHMARK(BM_StagingSyncPanelsWithFourUsers);

void BM_PanelStateBytesCopyReference(benchmark::State& state)
{
    // Sized by the panel's own constant, so the copy stays as long as the real message if that
    // size changes.
    uint8_t from[KyPlayerSetupMenuItem::kStateMessageSize] = {1, 2, 3};
    uint8_t to[KyPlayerSetupMenuItem::kStateMessageSize] = {};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(to, from, sizeof(to));
        // Together with the clobber below this makes the compiler treat the target bytes as read
        // and memory as changed, so the same copy is not folded away or moved out of the loop.
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("panel state", state, clock);
}
BENCHMARK(BM_PanelStateBytesCopyReference);

void BM_PanelStateMessageWriteAndRead(benchmark::State& state)
{
    KyBenchMenuClips rig(4096);
    // The owner's machine, and a peer on which the same user is remote: each
    // a player setup screen whose panels the menu manager tears down.
    KyBenchSeatedUsers here;
    KyBenchSeatedUsers peer;
    // Seat 0 is the same user on both sides, local in one set and remote in the other; this flag
    // is what makes the second panel a receiver of state.
    peer.m_seats[0].m_local = false;
    KyGameUserProfile profiles[2];
    // Two separate profiles, one per side, so nothing the peer's panel does to its user's profile
    // can show up on the owner's side. They are marked valid before the seats point at them.
    for (KyGameUserProfile& profile : profiles)
        profile.SetValid(true);
    here.m_seats[0].m_profile = &profiles[0];
    peer.m_seats[0].m_profile = &profiles[1];
    KyMenuManager* menus = KyMenuManager::GetInstance();
    auto* ownScreen = new KyPlayerSetupMenu(&here, nullptr);
    auto* peerScreen = new KyPlayerSetupMenu(&peer, nullptr);
    // Registration comes before PushMenu, which finds the screens by these names. The second call
    // is not made if the first one fails.
    if (!menus->RegisterMenu("PlayerSetupMenu", ownScreen, 0) || !menus->RegisterMenu("PeerSetupMenu", peerScreen, 1))
    {
        state.SkipWithError("the screens could not be registered");
        return;
    }
    menus->PushMenu("PlayerSetupMenu");
    menus->PushMenu("PeerSetupMenu");
    // Thirty steps of 1/60 give the menus half a second of menu time to open before their panels
    // are asked for.
    for (int32_t frame = 0; frame < 30; ++frame)
        menus->Tick(1.0f / 60.0f);
    KyPlayerSetupMenuItem* owner = ownScreen->GetPanel(0, false);
    KyPlayerSetupMenuItem* mirror = peerScreen->GetPanel(0, false);
    // The remote user's status (message 127) said it is here.
    if (mirror != nullptr)
        mirror->SetAway(false);
    uint8_t message[KyPlayerSetupMenuItem::kStateMessageSize] = {};
    // The null checks come first, so BuildStateMessage is not called on a missing panel. This
    // untimed call also fills the buffer that the peer's panel is tried with next.
    if (owner == nullptr || mirror == nullptr || !owner->BuildStateMessage(message))
    {
        // With both panels present the failure lies in the build, so the owner's state name is
        // reported as the reason.
        state.SkipWithError(owner == nullptr || mirror == nullptr ? "the screens have no panel for the user"
                                                                   : owner->GetStateName());
        return;
    }
    // Proves once that the peer accepts the message; otherwise the loop would time an early
    // refusal instead of a full read.
    if (!mirror->OnInformUserState(message, sizeof(message)))
    {
        // Static, so the characters behind c_str() outlive this function.
        static std::string why;
        why = std::string("the peer's panel did not take the owner's state ") + owner->GetStateName() + " -> " +
              mirror->GetStateName() + " user " + std::to_string(mirror->GetUserIndex());
        state.SkipWithError(why.c_str());
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The message is written anew in each pass and read back from the same buffer, so one pass
        // is a full trip from owner to peer.
        const bool built = owner->BuildStateMessage(message);
        const bool taken = mirror->OnInformUserState(message, sizeof(message));
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(taken);
    }
    KyBenchRatio::ReportRatio("panel state", state, clock);
}
BENCHMARK(BM_PanelStateMessageWriteAndRead);
}  // namespace
