// The game user manager's per-frame update with its eight seats filled: four
// local users bound to platform users (a pad each, the first also keyboard and
// mouse) whose menu and game pads update from their devices, and four remote
// users with network players; then the host flag and the device-loss watch.
// Beside it, the engine's plain manager updating the same pads of eight users
// that hold their devices themselves (the plain manager the seats replaced).
#include <benchmark/benchmark.h>

#include "bench/KyBenchRatio.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyMenuGamePad.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUserManager.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
void BM_PlainUserManagerUpdate(benchmark::State& state)
{
    KyOnlineTestMachine machine;
    KyGameUserManagerBase users;
    users.CreateUsers(KyGameUserManagerBase::kMaxUsers, [](bool withPads) {
        auto* user = new KyGameUserBase();
        if (withPads)
        {
            user->AddGamePad("menu", new KyMenuGamePad());
            user->AddGamePad("DuvevGamePad", new KyDuvevGamePad());
        }
        return user;
    });
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        // The base's plain device list, as the engine's tests drive pads.
        KyGameUserBase* local = users.GetLocalUser(i);
        local->AddInputDevice(&machine.pads[i]);
        machine.pads[i].m_state.m_buttons = uint16_t(1u << i);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        users.Update(1.0f / 60.0f);
    KyBenchRatio::RecordReference("plain", state, clock);
}
BENCHMARK(BM_PlainUserManagerUpdate);

void BM_GameUserManagerUpdate(benchmark::State& state)
{
    KyOnlineTestMachine machine;
    PlatformUserManager platformUsers(machine.Source());
    PlatformUserManager::SetInstance(&platformUsers);
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer localPlayer(&sent, 1, true, true);
    KyFakeNetPlayer remotePlayers[4] = {{&sent, 2, false}, {&sent, 3, false}, {&sent, 4, false}, {&sent, 5, false}};
    {
        KyGameUserManager users;
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
        {
            machine.pads[i].m_state.m_buttons = uint16_t(1u << i);
            KyGameUser* local = users.GetLocalGameUserIncludingOnHold(i);
            users.AssignPlatformUser(platformUsers.FindOrCreateUserForInputDevice(&machine.pads[i]), local);
            local->SetNetworkPlayer(&localPlayer);
            local->SetSessionPlayerIndex(i);
            KyGameUser* remote = users.GetRemoteGameUser(i);
            remote->SetNetworkPlayer(&remotePlayers[i]);
            remote->SetSessionPlayerIndex(4 + i);
        }
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
            users.Update(1.0f / 60.0f);
        KyBenchRatio::ReportRatio("plain", state, clock);
        users.ReleaseUsers();
    }
    PlatformUserManager::SetInstance(nullptr);
}
BENCHMARK(BM_GameUserManagerUpdate);
}  // namespace
