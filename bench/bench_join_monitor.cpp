// The join monitor's per-frame tick with four join slots busy (each person in
// the save-slot chooser) and eight pads at the machine, beside the game user
// manager's own frame for the same four seated people (the per-frame work the
// monitor adds to). Then one press of a device whose slot is already under way
// (the checks and the device-to-slot lookup every press makes), beside the
// platform user manager's device lookup.
#include <benchmark/benchmark.h>

#include "bench/KyBenchRatio.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUserManager.h"
#include "tests/game/online/KyOnlineTestDevices.h"

namespace
{
// A chooser that stays open.
class BenchJoinItem final : public IKyJoinItem
{
public:
    void Destroy() override { delete this; }
    void Back() override {}
    void Accept() override {}
    void Navigate(int32_t) override {}
    void Hold(float) override {}
    void Delete() override {}
    void Rename() override {}
    void SwitchUser() override {}
    void Scroll(float) override {}
    bool HitTest(float, float) override { return false; }
    bool PointerEvent(int32_t, const KyInputEvent*) override { return false; }
    bool PointerInput(int32_t, int32_t) override { return false; }
    bool PointerGesture(int32_t, const KyInputEvent*) override { return false; }
    void SetPosition(float x, float y, float z) override
    {
        m_position[0] = x;
        m_position[1] = y;
        m_position[2] = z;
    }
    void GetPosition(float& x, float& y, float& z) const override
    {
        x = m_position[0];
        y = m_position[1];
        z = m_position[2];
    }
    int32_t GetResult() const override { return kSlotRunning; }
    int32_t GetChoice() const override { return 0; }
    bool IsChoiceEmpty() const override { return true; }
    int32_t GetSlotState(int32_t) const override { return 0; }
    void Preselect(int32_t) override {}
    void OnSaveSlotTaken(int32_t) override {}

private:
    float m_position[3] = {};
};

// Menus that make open choosers and show nothing else.
class BenchJoinHost final : public IKyJoinMonitorHost
{
public:
    const char* GetText(const char*) override { return nullptr; }
    bool ShowPrompt(const KyJoinPromptRequest&) override { return false; }
    void SetPromptGlyphInputType(const char*, int32_t) override {}
    bool ShowTextInput(const KyJoinTextInputRequest&) override { return false; }
    void RemoveTextInputListeners(void*) override {}
    IKyJoinItem* CreateItem(const KyJoinItemRequest&) override { return new BenchJoinItem(); }
    void SetSharedPadAnyDevice(bool) override {}
    bool HasError() override { return false; }
    void RequestError(int32_t, int32_t, const char* const*, int32_t) override {}
    bool ShowNotification(int32_t, const char*, const char*) override { return false; }
    bool HasLoadingScreen() override { return true; }
    bool IsLoadingScreenShowing() override { return false; }
    void GetPlayerSetupClipPosition(int32_t panel, float& x, float& y, float& z) override
    {
        x = 200.0f * float(panel);
        y = 100.0f;
        z = 0.0f;
    }
    void GetScreenSize(float& width, float& height) override
    {
        width = 1280.0f;
        height = 720.0f;
    }
    int32_t CountConnectedPads() override { return 8; }
    void PlayMenuSound(int32_t) override {}
};

// Eight pads at one machine whose first person holds the keyboard and mouse.
struct BenchJoinMachine
{
    KyOnlineTestMachine machine;
    KyTestPad pads[8];
    PlatformUserManager platformUsers{machine.Source()};
    KyGameUserManager users;

    BenchJoinMachine()
    {
        PlatformUserManager::SetInstance(&platformUsers);
        platformUsers.FindOrCreateUserForInputDevice(&machine.keyboard);
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
    }
    ~BenchJoinMachine()
    {
        users.ReleaseUsers();
        PlatformUserManager::SetInstance(nullptr);
    }
};

void BM_UserManagerFrame(benchmark::State& state)
{
    BenchJoinMachine m;
    for (int32_t i = 0; i < 4; ++i)
        m.users.AssignPlatformUser(m.platformUsers.FindOrCreateUserForInputDevice(&m.pads[i]),
                                   m.users.GetLocalGameUserIncludingOnHold(i));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        m.users.Update(1.0f / 60.0f);
    KyBenchRatio::RecordReference("users", state, clock);
}
BENCHMARK(BM_UserManagerFrame);

void BM_JoinMonitorTickFourSlotsBusy(benchmark::State& state)
{
    BenchJoinMachine m;
    BenchJoinHost host;
    KyGameUserJoinMonitor monitor(nullptr, &m.users, nullptr, nullptr, nullptr, nullptr);
    monitor.SetHost(&host);
    monitor.Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    for (int32_t i = 0; i < 4; ++i)
        monitor.ProcessUnassignedInputDevice(&m.pads[i], nullptr);
    monitor.Tick(1.0f / 60.0f);
    for (int32_t slot = 0; slot < KyGameUserJoinMonitor::kSlotCount; ++slot)
        if (!monitor.IsSlotBusy(slot))
            state.SkipWithError("a join slot is not busy");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        monitor.Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("users", state, clock);
    monitor.Deactivate(true);
}
BENCHMARK(BM_JoinMonitorTickFourSlotsBusy);

void BM_PlatformUserLookupPerPress(benchmark::State& state)
{
    BenchJoinMachine m;
    for (int32_t i = 0; i < 8; ++i)
        m.platformUsers.FindOrCreateUserForInputDevice(&m.pads[i]);
    int32_t next = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m.platformUsers.FindUserByInputDevice(&m.pads[next]));
        next = (next + 1) & 7;
    }
    KyBenchRatio::RecordReference("lookup", state, clock);
}
BENCHMARK(BM_PlatformUserLookupPerPress);

void BM_JoinMonitorPressOfJoiningDevice(benchmark::State& state)
{
    BenchJoinMachine m;
    BenchJoinHost host;
    KyGameUserJoinMonitor monitor(nullptr, &m.users, nullptr, nullptr, nullptr, nullptr);
    monitor.SetHost(&host);
    monitor.Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    // Three people are joining (room for a fourth); their pads are pressed
    // again, so each press goes through the checks to the device's slot.
    for (int32_t i = 0; i < 3; ++i)
        monitor.ProcessUnassignedInputDevice(&m.pads[i], nullptr);
    monitor.Tick(1.0f / 60.0f);
    int32_t next = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        monitor.ProcessUnassignedInputDevice(&m.pads[next], nullptr);
        next = next == 2 ? 0 : next + 1;
    }
    KyBenchRatio::ReportRatio("lookup", state, clock);
    monitor.Deactivate(true);
}
BENCHMARK(BM_JoinMonitorPressOfJoiningDevice);
}  // namespace
