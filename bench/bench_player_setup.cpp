// The player setup screen's frame with four seated users (its panels kept in
// step with the users and their ready flags every frame) beside a reference:
// the same four panel items ticking alone. And the staging exit message: the
// host's mission written into the 660-byte message and read back with the
// peer's checks, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyMissionData.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/online/KyGameSessionUtils.h"

namespace
{
// Four seated local users, none of them ready.
class FourUsers : public KyGameUserManagerBase
{
public:
    FourUsers()
    {
        for (int32_t i = 0; i < 4; ++i)
            m_users[i] = &m_owned[i];
        m_host = true;
    }
    ~FourUsers() override
    {
        for (auto& user : m_users)
            user = nullptr;
    }
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        return index >= 0 && index < kMaxUsers ? m_users[index] : nullptr;
    }
    KyGameUserBase m_owned[4];
};

void BM_FourSetupPanelsTickReference(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    KySmartPointer<KyPlayerSetupMenuItem> panels[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        panels[i] = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartSetup);
        panels[i]->SetUser(i);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (auto& panel : panels)
            panel->Tick(1.0f / 60.0f);
    KyBenchRatio::RecordReference("four panels", state, clock);
    for (auto& panel : panels)
        panel->Destroy();
}
BENCHMARK(BM_FourSetupPanelsTickReference);

void BM_PlayerSetupFrameWithFourUsers(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    FourUsers users;
    KyMenuManager* menus = KyMenuManager::GetInstance();
    auto* menu = new KyPlayerSetupMenu(&users, nullptr);
    if (!menus->RegisterMenu("PlayerSetupMenu", menu, 0))
    {
        state.SkipWithError("the menu could not be registered");
        return;
    }
    menus->PushMenu("PlayerSetupMenu");
    menus->Tick(0.0f);
    if (!menu->IsScreenActive() || menu->GetPanel(3, false) == nullptr || menu->GetPanel(3, false)->GetUserIndex() != 3)
    {
        state.SkipWithError("the screen did not come up with four users");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        menu->Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("four panels", state, clock);
    if (std::strcmp(menu->GetStateName(), "RunState") != 0)
        state.SkipWithError("the screen left while nobody was ready");
}
BENCHMARK(BM_PlayerSetupFrameWithFourUsers);

void BM_StagingExitBytesCopyReference(benchmark::State& state)
{
    uint8_t from[KyGameSessionUtils::kStagingExitBodySize] = {1, 2, 3};
    uint8_t to[KyGameSessionUtils::kStagingExitBodySize] = {};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(to, from, sizeof(to));
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("staging exit", state, clock);
}
BENCHMARK(BM_StagingExitBytesCopyReference);

void BM_StagingExitWriteAndRead(benchmark::State& state)
{
    KyMissionData mission;
    mission.levelFile = "level_city.xml";
    mission.objectivePlaylist = "city.xml";
    mission.seed = 0x1234567u;
    const KyGameSessionUtils::RecordContext context = KyGameSessionUtils::GetRecordContext();
    uint8_t body[KyGameSessionUtils::kStagingExitBodySize] = {};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyGameSessionUtils::Convert(mission, 5, 0, context, body);
        KyMissionData read;
        uint8_t type = 0;
        uint8_t value = 0;
        const bool taken = KyPlayerStagingMenu::IsValidStartType(body[0]) &&
                           KyPlayerStagingMenu::IsPlainLevelFileName(reinterpret_cast<const char*>(body + 16)) &&
                           KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), context, read, type, value);
        benchmark::DoNotOptimize(taken);
        benchmark::DoNotOptimize(read.seed);
    }
    KyBenchRatio::ReportRatio("staging exit", state, clock);
}
BENCHMARK(BM_StagingExitWriteAndRead);
}  // namespace
