// The equipment display's frame update for four players beside a reference
// that looks each item's clip up once and then only sets its frame and
// visibility: the ratio shows what the per-frame clip searches cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
constexpr int kBenchPlayers = 4;

// Four dressed players: root > "guy" > "gunarm" > gun, "arm" > gun, three
// hats, a visor and a pack; the display lists the hats, the gun and the pack.
struct BenchPlayers
{
    BenchPlayers()
    {
        KyEntityMgr::DestroyInstance();
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        clips.Init();
        clips.Sprite(401, 8);  // gun
        clips.Sprite(402, 8);  // hat
        clips.Sprite(403, 12); // pack
        clips.SetExportName(401, "duvev.gun1");
        clips.SetExportName(402, "duvev.hat0");
        clips.Sprite(404, 1, {{401, "held"}});
        clips.Sprite(405, 1, {{401, "carried"}});
        clips.Sprite(406, 1, {{404, "gunarm"}, {405, "arm"}, {402, "hat"}, {402, "hat1"}, {402, "hat2"}, {403, "pack"}});
        clips.Sprite(407, 1, {{406, "guy"}});
        clips.Export("benchplayer", 407);
        for (int i = 0; i < kBenchPlayers; ++i)
        {
            auto* entity = new KyEntity();
            auto* graphic = new KyGraphicComponent();
            graphic->SetGraphicName("benchplayer");
            entity->AddComponent(graphic);
            auto* display = new KyEquipmentDisplayComponent();
            std::vector<KyEquipmentDisplayData> items;
            for (const char* name : {"duvev.hat0", "duvev.gun1"})
            {
                KyEquipmentDisplayData item;
                item.attachmentName = name;
                item.useNamedClip = 1;
                item.frame = uint8_t(2 + i);
                items.push_back(item);
            }
            for (const char* name : {"hat1", "hat2", "pack"})
            {
                KyEquipmentDisplayData item;
                item.attachmentName = name;
                item.frame = uint8_t(3 + i);
                items.push_back(item);
            }
            KyEntityMessage copy(KyHash::Compute("CopyEquipmentDisplayInfo"));
            copy.SetArgument<const std::vector<KyEquipmentDisplayData>*>(&items);
            display->HandleMessage(copy);
            entity->AddComponent(display);
            graphic->CreateGraphic();
            players.push_back(entity->GetHandle());
            displays.push_back(display);
        }
    }
    ~BenchPlayers()
    {
        for (const KyEntityHandle& handle : players)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        clips.Shutdown();
    }
    KyClipTestBuilder clips;
    std::vector<KyEntityHandle> players;
    std::vector<KyEquipmentDisplayComponent*> displays;
};

// The reference: each item's clip found once, then only frame and visibility set.
void BM_CachedChildLookups(benchmark::State& state)
{
    BenchPlayers bench;
    struct Target
    {
        KyMovieClipRef clip;
        uint16_t frame;
        bool shown;
    };
    std::vector<Target> targets;
    for (size_t p = 0; p < bench.displays.size(); ++p)
    {
        KyMovieClipObject* root = KyGameEntityUtils::GetEntityMovieClipObject(bench.players[p]);
        for (const KyEquipmentDisplayData& item : bench.displays[p]->GetItems())
        {
            KyMovieClipRef clip = item.useNamedClip != 0 ? root->FindDescendantBySecondName(item.attachmentName.CStr())
                                                         : root->FindDescendantByName(item.attachmentName.CStr());
            targets.push_back({clip, item.frame, item.hidden == 0});
        }
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (Target& target : targets)
        {
            target.clip.GotoFrame(target.frame, false);
            target.clip.SetVisible(target.shown);
        }
    KyBenchRatio::RecordReference("cached", state, clock);
}
BENCHMARK(BM_CachedChildLookups);

// The component's frame update: every item's clip searched again each frame.
void BM_EquipmentDisplayFourPlayers(benchmark::State& state)
{
    BenchPlayers bench;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyEquipmentDisplayComponent* display : bench.displays)
            display->Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("cached", state, clock);
}
BENCHMARK(BM_EquipmentDisplayFourPlayers);
}  // namespace
