// A paused frame's four player information cards (each ticked: the figures
// of the user's profile, here of none, the coin counter, the name's place and
// the connection mark), beside a reference: the same four cards' figures
// written straight onto their clips.
#include <benchmark/benchmark.h>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"

namespace
{
// Both benchmarks handle this many cards in each iteration, so their times compare the same amount
// of work. The user manager must hold at least as many users, since InfoWorld dereferences each
// one without a null check.
constexpr int kCards = 4;

struct InfoWorld
{
    InfoWorld()
    {
        // The users have to exist before the loop below can look them up. User 0 then gets session
        // index 0, user 1 gets 1, matching the index each card is given in Setup.
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        for (int i = 0; i < kCards; ++i)
            users.GetLocalGameUserIncludingOnHold(i)->SetSessionPlayerIndex(i);
    }
    ~InfoWorld() { users.ReleaseUsers(); }
    KyGameUserManager users;
};

void BM_PlayerInfoFiguresReference(benchmark::State& state)
{
    // Declared first and so destroyed last: the panels and the users go away while the clips still
    // stand.
    KyBenchMenuClips clips(8192);
    InfoWorld world;
    KySmartPointer<KyMenuItemImage> panels[kCards];
    for (auto& panel : panels)
    {
        panel = new KyMenuItemImage("ui.playersetup");
        // The return keeps the label jump below from running on a null clip.
        if (panel->GetClip() == nullptr)
        {
            state.SkipWithError("ui.playersetup is missing");
            return;
        }
        panel->GetClip()->GotoAndStopLabel("pause", true);
    }
    KyBenchRatio::LoopClock clock;
    // The null profile takes the same no-profile case as the cards, whose users have none assigned
    // here.
    for (auto _ : state)
        for (int i = 0; i < kCards; ++i)
            KyGameMenuUtils::SetProfileSummary(KyMovieClipRef(panels[i]->GetClip()->GetClip(), panels[i]->GetClip()),
                                               nullptr);
    // The key has to be the same string as in the ReportRatio call of the card benchmark.
    KyBenchRatio::RecordReference("player info", state, clock);
    for (auto& panel : panels)
        panel->Destroy();
}
BENCHMARK(BM_PlayerInfoFiguresReference);

void BM_PlayerInfoFourCardsPausedFrame(benchmark::State& state)
{
    KyBenchMenuClips clips(8192);
    InfoWorld world;
    KySmartPointer<KyPlayerInfoMenuItem> cards[kCards];
    for (int i = 0; i < kCards; ++i)
    {
        cards[i] = new KyPlayerInfoMenuItem(&world.users, nullptr, nullptr);
        cards[i]->Setup(KyPlayerInfoMenuItem::kModePause, i, false);
        if (cards[i]->GetImage() == nullptr)
        {
            state.SkipWithError("ui.playersetup is missing");
            return;
        }
    }
    KyBenchRatio::LoopClock clock;
    // One iteration is one whole frame: all four cards tick once, by a sixtieth of a second.
    for (auto _ : state)
        for (auto& card : cards)
            card->Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("player info", state, clock);
    for (auto& card : cards)
        card->Destroy();
}
BENCHMARK(BM_PlayerInfoFourCardsPausedFrame);
}  // namespace
