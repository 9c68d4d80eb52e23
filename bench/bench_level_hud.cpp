// The level HUD's frame with four player panels on the null device (the
// post-tick update, the clip tick and the draw of the bar, panels and
// letterbox) and the panel update alone, beside the floor they stand on: the
// same four panels and the score drawn as plain rectangles, with the numbers
// formatted by snprintf.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "game/profile/KyInformScoreMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "engine/core/KyMatrix44.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/mission/hud/KyLevelHudCompassComponent.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/mission/hud/KyHudShownFrame.h"
#include "game/mission/hud/KyKeptClipNames.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/mission/hud/KyLevelHudObjectiveComponent.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
constexpr float kHudBenchTick = 1.0f / 60.0f;
const char* const kHudBenchDigits[] = {"hourtens", "hourones", "mintens", "minones", "millitens", "milliones"};

struct HudBenchLevel
{
    HudBenchLevel() : null("anim/hud/hud.vxa")
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyLevelHudTest::LoadHudAnimation();
        KyGameEntityUtils::ClearPlayerCharacters();
        for (int32_t i = 0; i < 4; ++i)
        {
            users.m_users[i] = &seats[i];
            players[i] = new KyEntity();
            players[i]->SetPosition(float(i) * 3.0f + 2.0f, 4.0f);
            KyGameEntityUtils::SetPlayerCharacterSlot(players[i]->GetHandle(), i);
        }
        KyGameServices::Get().m_userManager = &users;
        hud = new KyLevelHudComponent();
        hud->SetSerial(1);
        entity = new KyEntity();
        entity->AddComponent(hud);
        entity->InitializeComponents();
        for (int32_t i = 0; i < 4; ++i)
            KyInformPaletteMessage::Send(players[i]->GetHandle(), KyHash::Compute("duvev"), KyHash::Compute("default"));
        context = null.renderer->GetRenderContext();
    }
    ~HudBenchLevel()
    {
        entity->Destroy();
        for (KyEntity* player : players)
            player->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameServices::Get() = KyGameServices();
        KyLevelHudTest::ReleaseHudAnimation();
        KyEntityMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }

    KyBenchNullRenderer null;
    KyGameUserManagerBase users;
    KyGameUserBase seats[4];
    KyEntity* players[4] = {};
    KyEntity* entity = nullptr;
    KyLevelHudComponent* hud = nullptr;
    KyRenderContext* context = nullptr;
};

void BM_HudPlainPanelsReference(benchmark::State& state)
{
    HudBenchLevel bench;
    uint64_t score = 0;
    char text[32];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        score += 25;
        std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(score));
        KyRenderUtils::DrawRect(bench.context, 40.0f, 20.0f, 200.0f, 20.0f, 0x10182090u);
        for (int32_t i = 0; i < 4; ++i)
        {
            std::snprintf(text, sizeof(text), "%d/%d", 100 - i, 100);
            KyRenderUtils::DrawRect(bench.context, 80.0f + 300.0f * float(i), 620.0f, 160.0f, 100.0f, 0x10182090u);
            KyRenderUtils::DrawRect(bench.context, 90.0f + 300.0f * float(i), 630.0f, 120.0f, 14.0f, 0x40C060FFu);
        }
        benchmark::DoNotOptimize(text);
    }
    KyBenchRatio::RecordReference("plain", state, clock);
}
BENCHMARK(BM_HudPlainPanelsReference);

void BM_LevelHudFrameFourPanels(benchmark::State& state)
{
    HudBenchLevel bench;
    KyEntityMessage postTick(KyHash::Compute("PostTick"));
    postTick.SetArgument<float>(kHudBenchTick);
    postTick.SetResult<bool>(false);
    uint64_t score = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        score += 25;
        KyInformScoreMessage::InformScore(uint32_t(score), uint32_t(score >> 32), 0, 150, 0.5f, KyEntityHandle());
        bench.hud->HandleMessage(postTick);
        bench.entity->Tick(kHudBenchTick);
        bench.entity->Render(bench.null.renderer.get(), bench.context);
        benchmark::DoNotOptimize(bench.hud->GetScore());
    }
    KyBenchRatio::ReportRatio("plain", state, clock);
}
BENCHMARK(BM_LevelHudFrameFourPanels);

void BM_LevelHudPanelsFourPlayers(benchmark::State& state)
{
    HudBenchLevel bench;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bench.hud->UpdatePanels(kHudBenchTick);
        benchmark::DoNotOptimize(bench.hud->GetPanel(0).m_markerState);
    }
    KyBenchRatio::ReportRatio("plain", state, clock);
}
BENCHMARK(BM_LevelHudPanelsFourPlayers);

// The children a player panel's tick sets, each frame for four panels: by
// their names (as the panel found them) and by the names' kept ids, the paths
// checking their tree once, beside the same paths asked one name after
// another (each step checking the tree).
void BM_HudPanelChildrenByNameReference(benchmark::State& state)
{
    HudBenchLevel bench;
    bench.hud->UpdatePanels(kHudBenchTick);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
        {
            KyMovieClipObject* hud = bench.hud->GetPanel(p).m_hudClip.Get();
            const KyMovieClipRef stasis = hud->GetChildByPath("phud.stasis");
            benchmark::DoNotOptimize(stasis.GetChild("ammo").GetClip());
            benchmark::DoNotOptimize(stasis.GetChild("difficultybar").GetChild("icon").GetClip());
            const KyMovieClipRef gren = hud->GetChildByPath("phud.gren");
            benchmark::DoNotOptimize(gren.GetChild("empty").GetClip());
            benchmark::DoNotOptimize(hud->GetChildByPath("phud.life1").GetClip());
            benchmark::DoNotOptimize(hud->GetChildByPath("phud.stasis.hphit").GetClip());
            benchmark::DoNotOptimize(hud->GetChildByPath("phud.stasis.segments").GetClip());
            benchmark::DoNotOptimize(hud->GetChildByPath("phud.stasis.ammo").GetClip());
        }
    KyBenchRatio::RecordReference("panel children", state, clock);
}
BENCHMARK(BM_HudPanelChildrenByNameReference);

// A pair's timing: its reference is recorded, the other is reported beside it.
void FinishPair(benchmark::State& state, const char* pair, bool reference, const KyBenchRatio::LoopClock& clock)
{
    if (reference)
        KyBenchRatio::RecordReference(pair, state, clock);
    else
        KyBenchRatio::ReportRatio(pair, state, clock);
}

// Each panel's kept names of its own, as the panels keep them.
struct HudBenchPanelNames
{
    using P = KyLevelHudPlayerPanel;
    KyKeptClipNames children[KyLevelHudComponent::kPanelCount] = {P().m_childNames, P().m_childNames,
                                                                  P().m_childNames, P().m_childNames};
    KyKeptClipNames boosts[KyLevelHudComponent::kPanelCount] = {P().m_boostNames, P().m_boostNames,
                                                                P().m_boostNames, P().m_boostNames};
};

// ChildByChild: each path asked one name after another, every step checking
// the tree (the way a path was found before it checked its tree once).
template <bool ChildByChild>
void RunPanelChildrenByKeptIds(benchmark::State& state)
{
    using P = KyLevelHudPlayerPanel;
    HudBenchLevel bench;
    bench.hud->UpdatePanels(kHudBenchTick);
    HudBenchPanelNames kept;
    KyKeptClipNames* names = kept.children;
    auto path = [](KyKeptClipNames& n, KyMovieClipObject* hud, std::initializer_list<int32_t> steps) {
        if constexpr (ChildByChild)
        {
            if (hud == nullptr || hud->GetClip() == nullptr)
                return KyMovieClipRef();
            KyMovieClipRef current(hud->GetClip(), hud);
            for (int32_t step : steps)
            {
                current = n.Child(current, step);
                if (current.IsEmpty())
                    return KyMovieClipRef();
            }
            return current;
        }
        else
            return n.Path(hud, steps);
    };
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
        {
            KyMovieClipObject* hud = bench.hud->GetPanel(p).m_hudClip.Get();
            KyKeptClipNames& n = names[p];
            const KyMovieClipRef stasis = path(n, hud, {P::kPanelHudName, P::kPanelStasisName});
            benchmark::DoNotOptimize(n.Child(stasis, P::kPanelAmmoName).GetClip());
            benchmark::DoNotOptimize(
                n.Child(n.Child(stasis, P::kPanelDifficultyName), P::kPanelIconName).GetClip());
            const KyMovieClipRef gren = path(n, hud, {P::kPanelHudName, P::kPanelGrenName});
            benchmark::DoNotOptimize(n.Child(gren, P::kPanelEmptyName).GetClip());
            benchmark::DoNotOptimize(path(n, hud, {P::kPanelHudName, P::kPanelLifeName}).GetClip());
            const KyMovieClipRef stasisAgain = path(n, hud, {P::kPanelHudName, P::kPanelStasisName});
            benchmark::DoNotOptimize(n.Child(stasisAgain, P::kPanelHitName).GetClip());
            benchmark::DoNotOptimize(n.Child(stasisAgain, P::kPanelSegmentsName).GetClip());
            benchmark::DoNotOptimize(
                path(n, hud, {P::kPanelHudName, P::kPanelStasisName, P::kPanelAmmoName}).GetClip());
        }
    if constexpr (ChildByChild)
        KyBenchRatio::RecordReference("child by child", state, clock);
    else
    {
        KyBenchRatio::ReportRatio("panel children", state, clock);
        KyBenchRatio::ReportRatio("child by child", state, clock, "vs_child_by_child");
    }
}

void BM_HudPanelChildrenChildByChildReference(benchmark::State& state) { RunPanelChildrenByKeptIds<true>(state); }
BENCHMARK(BM_HudPanelChildrenChildByChildReference);

void BM_HudPanelChildrenByKeptIds(benchmark::State& state) { RunPanelChildrenByKeptIds<false>(state); }
BENCHMARK(BM_HudPanelChildrenByKeptIds);

// A panel's five boost bars, which its every tick shows or hides, for four
// panels: each found by its kept id alone (the reference), and all five in
// one walk over the boost bar's children.
template <bool kTogether>
void RunBoostBarLookups(benchmark::State& state)
{
    using P = KyLevelHudPlayerPanel;
    HudBenchLevel bench;
    bench.hud->UpdatePanels(kHudBenchTick);
    HudBenchPanelNames kept;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
        {
            KyKeptClipNames& names = kept.children[p];
            KyKeptClipNames& boosts = kept.boosts[p];
            const KyMovieClipRef bar = names.Child(
                names.Path(bench.hud->GetPanel(p).m_hudClip.Get(), {P::kPanelHudName, P::kPanelStasisName}),
                P::kPanelBoostBarName);
            KyMovieClipRef found[P::kBoostBarCount];
            if (kTogether)
                boosts.Children(bar, 0, P::kBoostBarCount, found);
            else
                for (int32_t k = 0; k < P::kBoostBarCount; ++k)
                    found[k] = boosts.Child(bar, k);
            benchmark::DoNotOptimize(found[P::kBoostBarCount - 1].GetClip());
        }
    FinishPair(state, "boost bars", !kTogether, clock);
}

void BM_HudBoostBarsOneByOneReference(benchmark::State& state) { RunBoostBarLookups<false>(state); }
BENCHMARK(BM_HudBoostBarsOneByOneReference);

void BM_HudBoostBarsInOneWalk(benchmark::State& state) { RunBoostBarLookups<true>(state); }
BENCHMARK(BM_HudBoostBarsInOneWalk);

// The objective panel's children that its every tick sets (the bonus, the
// meter, the countdown's digits, the markers, the end animations, the cover,
// the timer and the needle): by their names, as the panel found them, and by
// their kept ids; and the panel's whole tick, for the share they take of it.
constexpr const char* kHudBenchObjectiveNames[] = {"objbonus", "generalmeter", "millones", "milltens",
                                                   "secones",  "sectens",      "marker0",  "marker1",
                                                   "marker2",  "fail",         "complete", "circlecover",
                                                   "timer",    "needle"};

struct HudBenchObjective : HudBenchLevel
{
    HudBenchObjective()
    {
        objective = new KyLevelHudObjectiveComponent();
        entity->AddComponent(objective);
        objective->PostInitialize();
        KyEntityMessage begin(KyHash::Compute("InformBeginObjective"));
        objective->HandleMessage(begin);
        display.hudStyle = 0;
        display.hasTimer = true;
        display.timeLeft = 42.0f;
    }
    KyLevelHudObjectiveComponent* objective = nullptr;
    KyLevelHudObjectiveComponent::Display display;
};

template <bool kKept>
void RunObjectivePanelLookups(benchmark::State& state)
{
    HudBenchObjective bench;
    KyMovieClipObject* panel = bench.objective->GetPanel();
    KyKeptClipNames kept{"objbonus", "generalmeter", "millones", "milltens", "secones", "sectens", "marker0",
                         "marker1",  "marker2",      "fail",     "complete", "circlecover", "timer", "needle"};
    const KyMovieClipRef top(panel->GetClip(), panel);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int32_t i = 0; i < int32_t(std::size(kHudBenchObjectiveNames)); ++i)
            benchmark::DoNotOptimize(kKept ? kept.Child(top, i).GetClip()
                                           : panel->GetChildByName(kHudBenchObjectiveNames[i]).GetClip());
    FinishPair(state, "objective children", !kKept, clock);
}

void BM_HudObjectiveChildrenByNameReference(benchmark::State& state) { RunObjectivePanelLookups<false>(state); }
BENCHMARK(BM_HudObjectiveChildrenByNameReference);

void BM_HudObjectiveChildrenByKeptIds(benchmark::State& state) { RunObjectivePanelLookups<true>(state); }
BENCHMARK(BM_HudObjectiveChildrenByKeptIds);

void BM_HudObjectivePanelTick(benchmark::State& state)
{
    HudBenchObjective bench;
    for (auto _ : state)
        bench.objective->ShowDisplay(bench.display, true);
}
BENCHMARK(BM_HudObjectivePanelTick);

// The panel's tick with its kill counter up: the row of eight slots, three
// filled, and the two slots past the count hidden.
void BM_HudObjectivePanelTickWithCounter(benchmark::State& state)
{
    HudBenchObjective bench;
    bench.display.hudStyle = 3;
    bench.display.killTotal = 8;
    bench.display.killDone = 3;
    for (auto _ : state)
        bench.objective->ShowDisplay(bench.display, true);
}
BENCHMARK(BM_HudObjectivePanelTickWithCounter);

// One tick's step of the HUD (given the tick's number) over and over, after
// the level's start, timed as the reference of its pair or beside it.
template <class Step>
void RunHudSteps(benchmark::State& state, const char* pair, bool reference, Step step)
{
    HudBenchLevel bench;
    bench.hud->UpdatePanels(kHudBenchTick);
    uint8_t fresh[1] = {0};
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    start.SetArgument<uint8_t*>(fresh);
    bench.hud->HandleMessage(start);
    int32_t tick = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        step(bench, ++tick);
    benchmark::DoNotOptimize(tick);
    FinishPair(state, pair, reference, clock);
}

// Each character's grenade as it is told every tick, for four panels: the
// meter, its count and its flash found by their names (as the panel found
// them), and the panel's own update that finds them by their kept ids.
void BM_HudGrenadeByNameReference(benchmark::State& state)
{
    RunHudSteps(state, "grenade", true, [](HudBenchLevel& bench, int32_t tick) {
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
        {
            KyMovieClipRef gren = bench.hud->GetPanel(p).m_hudClip.Get()->GetChildByPath("phud.gren");
            gren.GotoFrame(uint16_t(2 + (tick + p) % 98), true);
            gren.GetChild("ones").GotoFrame(uint16_t(1 + p), true);
            KyMovieClipRef empty = gren.GetChild("empty");
            empty.GotoFrame(empty.GetTotalFrames(), true);
        }
    });
}
BENCHMARK(BM_HudGrenadeByNameReference);

void BM_LevelHudGrenadeFourPlayers(benchmark::State& state)
{
    RunHudSteps(state, "grenade", false, [](HudBenchLevel& bench, int32_t tick) {
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
            bench.hud->SetGrenade(const_cast<KyLevelHudPlayerPanel&>(bench.hud->GetPanel(p)), 1 + p,
                                  float(2 + (tick + p) % 98) / 100.0f, false);
    });
}
BENCHMARK(BM_LevelHudGrenadeFourPlayers);

// The same with a grenade that stays full (as it does most of a level): the
// meter told the frame it shows, tick after tick.
void BM_HudGrenadeSteadyByNameReference(benchmark::State& state)
{
    RunHudSteps(state, "steady grenade", true, [](HudBenchLevel& bench, int32_t) {
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
        {
            KyMovieClipRef gren = bench.hud->GetPanel(p).m_hudClip.Get()->GetChildByPath("phud.gren");
            gren.GotoFrame(100, true);
            gren.GetChild("ones").GotoFrame(uint16_t(1 + p), true);
            KyMovieClipRef empty = gren.GetChild("empty");
            empty.GotoFrame(empty.GetTotalFrames(), true);
        }
    });
}
BENCHMARK(BM_HudGrenadeSteadyByNameReference);

void BM_LevelHudGrenadeSteadyFourPlayers(benchmark::State& state)
{
    RunHudSteps(state, "steady grenade", false, [](HudBenchLevel& bench, int32_t) {
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
            bench.hud->SetGrenade(const_cast<KyLevelHudPlayerPanel&>(bench.hud->GetPanel(p)), 1 + p, 1.0f, false);
    });
}
BENCHMARK(BM_LevelHudGrenadeSteadyFourPlayers);

// The level timer as every tick shows it (a hundredth of a second on): its
// six digits and its format found by their names, and the HUD's update that
// finds them by their kept ids.
void BM_HudTimerByNameReference(benchmark::State& state)
{
    RunHudSteps(state, "timer", true, [](HudBenchLevel& bench, int32_t tick) {
        static const char* const digits[] = {"hourtens", "hourones", "mintens", "minones", "millitens", "milliones"};
        KyMovieClipObject* bar = bench.hud->GetObjectiveBar();
        for (int32_t i = 0; i < 6; ++i)
        {
            KyMovieClipRef digit = bar->GetChildByName(digits[i]);
            digit.SetVisible(true);
            digit.GotoFrame(uint16_t(i < 4 ? 10 : i == 4 ? 1 + tick / 10 % 10 : 1 + tick % 10), true);
        }
        bar->GetChildByName("timer_format").SetVisible(true);
    });
}
BENCHMARK(BM_HudTimerByNameReference);

void BM_LevelHudTimer(benchmark::State& state)
{
    RunHudSteps(state, "timer", false, [](HudBenchLevel& bench, int32_t tick) {
        bench.hud->SetPlayTime(float(tick) * 0.01f);
        bench.hud->UpdateLevelTimer();
    });
}
BENCHMARK(BM_LevelHudTimer);

// The score as every tick tells it (the multiplier's decay sends it on): a
// kill of 150 points every 30 ticks, the same score in between. The
// reference is the score's former update: each digit and separator found by
// its kept id alone and sent to its frame every time.
uint64_t HudBenchScore(int32_t tick) { return 1234567ull + uint64_t(tick / 30) * 150ull; }

void BM_HudScoreEachDigitAloneReference(benchmark::State& state)
{
    static KyKeptClipNames digitNames{"ones",         "tens",          "hundreds",        "onethousands",
                                      "tenthousands", "hundredthousands", "onemillions",  "tenmillions",
                                      "hundredmillions", "onebillions", "tenbillions",    "hundredbillions",
                                      "onetrillions", "tentrillions",  "hundredtrillions"};
    static KyKeptClipNames commaNames{"commathousands", "commamillions", "commabillions", "commatrillions"};
    RunHudSteps(state, "score", true, [](HudBenchLevel& bench, int32_t tick) {
        KyMovieClipObject* bar = bench.hud->GetObjectiveBar();
        const uint64_t shown = HudBenchScore(tick);
        uint64_t v = shown;
        const KyMovieClipRef top(bar->GetClip(), bar);
        for (int32_t i = 0; i < 15; ++i)
        {
            KyMovieClipRef digit = digitNames.Child(top, i);
            digit.GotoFrame(uint16_t(v % 10), true);
            digit.SetVisible(i == 0 || v != 0);
            v /= 10;
        }
        commaNames.Child(top, 0).SetVisible(shown >= 1000ull);
        commaNames.Child(top, 1).SetVisible(shown >= 1000000ull);
        commaNames.Child(top, 2).SetVisible(shown >= 1000000000ull);
        commaNames.Child(top, 3).SetVisible(shown > 999999999999ull);
    });
}
BENCHMARK(BM_HudScoreEachDigitAloneReference);

void BM_LevelHudScore(benchmark::State& state)
{
    RunHudSteps(state, "score", false,
                [](HudBenchLevel& bench, int32_t tick) { bench.hud->SetScore(HudBenchScore(tick)); });
}
BENCHMARK(BM_LevelHudScore);

// The timer's six digits (found once) sent each tick to the frames they
// already show, as most ticks do for all but the hundredths: the plain jump,
// and the jump through the frames the HUD remembers sending, which skips it.
void FindBenchDigits(HudBenchLevel& bench, KyMovieClipRef (&digits)[6])
{
    KyMovieClipObject* bar = bench.hud->GetObjectiveBar();
    for (int32_t i = 0; i < 6; ++i)
        digits[i] = bar->GetChildByName(kHudBenchDigits[i]);
}

void BM_HudSameFramePlainReference(benchmark::State& state)
{
    KyMovieClipRef digits[6];
    RunHudSteps(state, "same frame", true, [&digits](HudBenchLevel& bench, int32_t) {
        if (digits[0].IsEmpty())
            FindBenchDigits(bench, digits);
        for (int32_t i = 0; i < 6; ++i)
            digits[i].GotoFrame(uint16_t(1 + i), true);
    });
}
BENCHMARK(BM_HudSameFramePlainReference);

void BM_HudSameFrameRemembered(benchmark::State& state)
{
    KyMovieClipRef digits[6];
    KyHudShownFrame shown[6];
    RunHudSteps(state, "same frame", false, [&digits, &shown](HudBenchLevel& bench, int32_t) {
        if (digits[0].IsEmpty())
            FindBenchDigits(bench, digits);
        for (int32_t i = 0; i < 6; ++i)
            shown[i].Goto(digits[i], uint16_t(1 + i));
    });
}
BENCHMARK(BM_HudSameFrameRemembered);

// The places the flying HUD particles ask of the HUD each tick (the coins'
// digit, two loot counters and four players' lives): the children found by
// their names and formatted names, and the HUD's answers through kept ids.
void BM_HudPlacesByNameReference(benchmark::State& state)
{
    RunHudSteps(state, "places", true, [](HudBenchLevel& bench, int32_t) {
        KyMovieClipObject* bar = bench.hud->GetObjectiveBar();
        benchmark::DoNotOptimize(KyLevelHudLocal::ScreenPosition(bar->GetChildByPath("currency.ones")));
        for (uint32_t loot = 1; loot <= 2; ++loot)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "loot%u", loot);
            benchmark::DoNotOptimize(KyLevelHudLocal::ScreenPosition(bar->GetChildByName(name).GetChild("locator")));
        }
        for (int32_t p = 0; p < KyLevelHudComponent::kPanelCount; ++p)
            if (KyMovieClipObject* hud = bench.hud->GetPanel(p).m_hudClip.Get())
                benchmark::DoNotOptimize(KyLevelHudLocal::ScreenPosition(hud->GetChildByPath("phud.life1.locator")));
    });
}
BENCHMARK(BM_HudPlacesByNameReference);

void BM_LevelHudPlaces(benchmark::State& state)
{
    Math::KyVector2 places[KyLevelHudComponent::kPanelCount + 3];
    RunHudSteps(state, "places", false, [&places](HudBenchLevel& bench, int32_t) {
        const struct
        {
            uint32_t id;
            Math::KyVector2* out;
            uint32_t value;
        } queries[] = {{KyHash::Compute("QueryCoinHudPosition"), &places[0], 1},
                       {KyHash::Compute("QueryLootHudPosition"), &places[1], 1},
                       {KyHash::Compute("QueryLootHudPosition"), &places[2], 2},
                       {KyHash::Compute("QueryHeartHudPosition"), &places[3], KyLevelHudComponent::kPanelCount}};
        for (const auto& query : queries)
        {
            KyEntityMessage message(query.id);
            message.SetArgument<Math::KyVector2*>(query.out);
            message.SetResult(query.value);
            bench.hud->HandleMessage(message);
        }
        benchmark::DoNotOptimize(places);
    });
}
BENCHMARK(BM_LevelHudPlaces);

// The objective bar's currency counter set as a tick sets it: its children
// by their names, and by the names' kept ids.
void BM_HudCounterByNameReference(benchmark::State& state)
{
    HudBenchLevel bench;
    const KyMovieClipRef counter = bench.hud->GetObjectiveBar()->GetChildByName("currency");
    uint64_t count = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        ++count;
        KyCounterClips::SetCounterDigits(counter, count % 100000, count % 100, true);
    }
    benchmark::DoNotOptimize(count);
    KyBenchRatio::RecordReference("counter", state, clock);
}
BENCHMARK(BM_HudCounterByNameReference);

void BM_HudCounterByKeptIds(benchmark::State& state)
{
    HudBenchLevel bench;
    const KyMovieClipRef counter = bench.hud->GetObjectiveBar()->GetChildByName("currency");
    KyKeptClipNames names = KyCounterClips::CounterNames();
    uint64_t count = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        ++count;
        KyCounterClips::SetCounterDigits(counter, count % 100000, count % 100, true, names);
    }
    benchmark::DoNotOptimize(count);
    KyBenchRatio::ReportRatio("counter", state, clock);
}
BENCHMARK(BM_HudCounterByKeptIds);

// The compass with ten arrows (four players, four objectives, the intel and
// the extraction point) under a camera that moves every tick.
struct CompassBenchLevel : HudBenchLevel
{
    CompassBenchLevel()
    {
        camera.SetSize(1280.0f / 96.0f, 720.0f / 96.0f);
        camera.SetZoom(1.0f);
        stub.Set(&camera);
        compass = new KyLevelHudCompassComponent();
        entity->AddComponent(compass);
        compass->PostInitialize();
        for (int32_t list = 0; list < KyLevelHudCompassComponent::kListCount; ++list)
            for (int32_t i = 0; i < KyLevelHudCompassComponent::kListSizes[list]; ++i)
            {
                KyUpdateCompassMessage::UpdateCompassData data;
                data.list = list;
                data.entry = uint32_t(i);
                data.active = true;
                data.target = Math::KyVector3(float(i * 9 - 15 + list * 3), float(list - 2) * 4.0f, 0.0f);
                compass->TakeArrow(data);
            }
    }
    KyCameraOrthographic camera;
    KyActiveCameraStub stub;
    KyLevelHudCompassComponent* compass = nullptr;
};

void BM_CompassPlainProjectionReference(benchmark::State& state)
{
    CompassBenchLevel bench;
    Math::KyVector3 targets[10];
    for (int32_t i = 0; i < 10; ++i)
        targets[i] = Math::KyVector3(float(i * 7 - 30), float(i % 3), 0.0f);
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        x += 0.01f;
        bench.camera.SetPosition(x, 0.0f);
        bench.camera.UpdateMatrices();
        // Each arrow: a projection, a clamp to the border and the way back.
        for (const Math::KyVector3& target : targets)
        {
            Math::KyVector3 p = bench.camera.WorldToScreen(target, 1280.0f, 720.0f);
            p.x = std::min(std::max(p.x, 180.0f), 1100.0f);
            p.y = std::min(std::max(p.y, 180.0f), 540.0f);
            benchmark::DoNotOptimize(bench.camera.ScreenToWorld(p, 1280.0f, 720.0f));
        }
    }
    KyBenchRatio::RecordReference("projection", state, clock);
}
BENCHMARK(BM_CompassPlainProjectionReference);

void BM_CompassPostTickTenArrows(benchmark::State& state)
{
    CompassBenchLevel bench;
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        x += 0.01f;
        bench.camera.SetPosition(x, 0.0f);
        bench.camera.UpdateMatrices();
        bench.compass->OnPostTick(kHudBenchTick);
        benchmark::DoNotOptimize(bench.compass->GetArrow(1, 0)->distance);
    }
    KyBenchRatio::ReportRatio("projection", state, clock);
}
BENCHMARK(BM_CompassPostTickTenArrows);
}  // namespace
