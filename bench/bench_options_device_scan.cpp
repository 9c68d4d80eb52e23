// The controller and screen-adjustment pages each scan the controlling user's
// devices on every tick (the pad that picks the picture; the keys, wheel and
// sticks that move the picture). Their ticks, with a user holding a keyboard,
// a mouse and two pads, beside the page base's own tick for the same user
// (what every options page pays without a scan).
#include <benchmark/benchmark.h>

#include <type_traits>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/menus/options/KyOptionsPages.h"
#include "tests/game/menus/KyOptionsSeats.h"
#include "tests/game/online/KyOnlineTestDevices.h"

namespace
{
constexpr float kDt = 1.0f / 60.0f;

// One seated user with the machine's devices, as the options pages read users.
struct ScanSeat
{
    ScanSeat()
    {
        for (KyInputDevice* device : {static_cast<KyInputDevice*>(&m_machine.keyboard),
                                      static_cast<KyInputDevice*>(&m_machine.mouse),
                                      static_cast<KyInputDevice*>(&m_machine.pads[0]),
                                      static_cast<KyInputDevice*>(&m_machine.pads[1])})
            m_user.AddInputDevice(device);
        // Plus and an arrow held: the adjustment moves and zooms every tick.
        m_machine.keyboard.m_state.SetKey(187, true);
        m_machine.keyboard.m_state.SetKey(39, true);
        m_seats.m_users.push_back(&m_user);
    }
    KyOnlineTestMachine m_machine;
    KyOptionsTest::SeatedUser m_user;
    KyOptionsTest::Seats m_seats;
};

class PlainPage : public KyOptionsMenuBase
{
public:
    explicit PlainPage(const KyOptionsServices& services) : KyOptionsMenuBase(nullptr, nullptr, services)
    {
        AddToggle("ksiVibration", "controller");
        AddButton("ksiKeyboardBindings", "controller");
    }
};

// Ticks the page entered by the seated user; the reference records, the others report.
template <class Page>
void TickPage(benchmark::State& state, bool reference)
{
    KyBenchMenuClips clips;
    ScanSeat seat;
    KyGamePreferencesManager preferences;
    preferences.SetManagers(&seat.m_seats);
    KyMenuManager* menus = KyMenuManager::GetInstance();
    menus->SetControllingUserIndex(0);
    KyOptionsServices services;
    services.m_menus = menus;
    services.m_users = &seat.m_seats;
    services.m_preferences = &preferences;
    Page* page;
    if constexpr (std::is_same_v<Page, PlainPage>)
        page = new PlainPage(services);
    else
        page = new Page(nullptr, nullptr, services);
    page->OnEnter(nullptr);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        page->Tick(kDt);
        KyBenchMenuClips::EndTick();
    }
    if (reference)
        KyBenchRatio::RecordReference("scan", state, clock);
    else
        KyBenchRatio::ReportRatio("scan", state, clock);
    page->OnExit(nullptr);
    delete page;
    preferences.SetManagers(nullptr);
    KyMenuManager::DestroyInstance();
}

void BM_OptionsPageBaseTick(benchmark::State& state) { TickPage<PlainPage>(state, true); }
BENCHMARK(BM_OptionsPageBaseTick);

void BM_ControllerPageTick(benchmark::State& state) { TickPage<KyOptionsControllerSettingsMenu>(state, false); }
BENCHMARK(BM_ControllerPageTick);

void BM_ScreenAdjustmentPageTick(benchmark::State& state) { TickPage<KyOptionsAdjustScreenMenu>(state, false); }
BENCHMARK(BM_ScreenAdjustmentPageTick);
}  // namespace
