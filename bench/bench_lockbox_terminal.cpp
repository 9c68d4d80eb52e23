// The licence terminal's per-frame step ("PostTick") with four licences on
// offer and four players at their monitors, over the shipped terminal clip,
// also with the minimap of a full 16 x 15 map (241 blocks) on it, beside the
// reference of advancing that clip one frame (what the level does
// for the terminal's graphic every frame anyway).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"

namespace
{
constexpr float kFrame = 1.0f / 30.0f;

// Four players on this machine, each with a profile.
class BenchUsers : public KyGameUserManagerBase
{
public:
    BenchUsers()
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            m_profiles[i].SetValid(true);
            m_profiles[i].m_mothershipCoins = 4;
            m_owned[i].m_local = true;
            m_owned[i].SetHasPlatformUser(true);
            m_owned[i].m_profile = &m_profiles[i];
            m_users[i] = &m_owned[i];
        }
    }
    ~BenchUsers() override
    {
        for (auto& user : m_users)
            user = nullptr;
    }
    KyGameUserBase m_owned[4];
    KyGameUserProfile m_profiles[4];
};

struct TerminalWorld
{
    TerminalWorld()
    {
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/mothership", "mothership");
        KyMovieClipHandle::NewMovieClip(screen, "licensev3");
        settings.m_rewardInterval = 4;
        for (const char* name : {"money", "lockbox", "boost", "more"})
        {
            KyMothershipPurchaseItemV3 item;
            item.id = KyHash::Compute(name);
            item.idName = name;
            item.icon = "icon_money";
            KyMothershipPurchaseEffect effect;
            effect.type = KyHash::Compute("nodemapmodifier");
            effect.text = "one more lockbox";
            item.effects.push_back(effect);
            settings.m_purchaseItemsV3.push_back(item);
            offer.push_back(item.id);
        }
        item = new KyMothershipLicenseV3MenuItem(&users, &settings);
        item->AddRef();
        KyMothershipLicenseV3MenuItem::Hooks hooks;
        hooks.startMission = [](void*) { return false; };
        hooks.ready = [](void*, int32_t) { return false; };
        item->SetHooks(hooks);
        if (KyMovieClipObject* clip = screen.Get())
            item->BindScreenClip(KyMovieClipRef(clip->GetClip(), clip));
        item->SetLicenseOffer(offer);
        for (int32_t user = 0; user < 4; ++user)
            item->AddFocusUser(user, 0);
    }
    ~TerminalWorld()
    {
        item->Destroy();
        item->Release();
        screen.Release();
    }
    bool Ready() const
    {
        if (screen.Get() == nullptr)
            return false;
        for (int32_t m = 0; m < KyMothershipLicenseV3MenuItem::kMonitorCount; ++m)
            if (item->GetMonitor(m).user < 0)
                return false;
        return true;
    }

    KyMovieClipHandle screen;
    BenchUsers users;
    KyMothershipCoinSettings settings;
    std::vector<uint32_t> offer;
    KyMothershipLicenseV3MenuItem* item = nullptr;
};

void BM_TerminalClipAdvance(benchmark::State& state)
{
    KyBenchMenuClips clips;
    TerminalWorld terminal;
    if (!terminal.Ready())
    {
        state.SkipWithError("the terminal's clip or its monitors are missing");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyMovieClipObject::SetClipStepAdvance();
        terminal.screen.Get()->Tick(kFrame);
        KyMovieClipObject::SetClipStepNone();
        benchmark::DoNotOptimize(terminal.screen.Get()->GetCurrentFrame());
    }
    KyBenchRatio::RecordReference("terminal clip", state, clock);
}
BENCHMARK(BM_TerminalClipAdvance);

// The terminal's frame, with the minimap's blocks of the map given (none
// when it has no cells), beside the clip's own frame.
void TerminalPostTick(benchmark::State& state, const KyNodeMapSummary& grid, size_t blocks)
{
    KyBenchMenuClips clips;
    TerminalWorld terminal;
    if (!terminal.Ready())
    {
        state.SkipWithError("the terminal's clip or its monitors are missing");
        return;
    }
    KyLevelPlaylist playlist;
    KyLevelPlaylistLevel city;
    city.file = "city_01.xml";
    city.frame = "city";
    playlist.AddLevel(city);
    if (!grid.cells.empty())
        terminal.item->BuildMiniMap(grid, &playlist);
    if (terminal.item->GetMiniMapBlocks().size() != blocks)
    {
        state.SkipWithError("the map's blocks were not made");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        terminal.item->PostTick(kFrame, false);
        benchmark::DoNotOptimize(terminal.item->GetMonitor(3).state);
    }
    KyBenchRatio::ReportRatio("terminal clip", state, clock);
}

void BM_TerminalPostTickFourRowsFourMonitors(benchmark::State& state)
{
    TerminalPostTick(state, KyNodeMapSummary(), 0u);
}
BENCHMARK(BM_TerminalPostTickFourRowsFourMonitors);

void BM_TerminalPostTickWithTheComingMapsBlocks(benchmark::State& state)
{
    // Every cell of the widest, tallest map a city block, the HQ over it.
    KyNodeMapSummary grid;
    grid.Resize(16, 15);
    for (uint16_t& cell : grid.cells)
        cell = uint16_t(1u << 8);
    grid.cells.back() = uint16_t(1u << 8 | 254u);
    TerminalPostTick(state, grid, 241u);
}
BENCHMARK(BM_TerminalPostTickWithTheComingMapsBlocks);
}  // namespace
