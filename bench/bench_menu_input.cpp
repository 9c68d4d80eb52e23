// Menu input: one frame of the shared pad's input dispatched to a menu of 200
// buttons (in 10 views of 20) while the mouse moves over it, and the pointer
// hit test alone. The reference is the hand-written form: the same 200
// rectangles in a flat array searched for the pointer. The second pair
// measures text width units per byte against the plain UTF-8 character count.
// The last pair asks the three menus the game's pause question asks about,
// with as many menus registered as the game registers and a few of them up:
// IsMenuActive keeps its answers while the menus stay as they are, beside
// the lookup it made every time before (the registration map, the layer's
// states, the layer's stack), which GetMenuDepth still makes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyStringUtils.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"

namespace
{
constexpr int kViews = 10;
constexpr int kButtonsPerView = 20;
constexpr float kButtonWidth = 60.0f;
constexpr float kButtonHeight = 30.0f;

struct BenchRect
{
    float left, top, right, bottom;
};

// The pointer's path: a sweep over the whole 1280 x 720 area.
Math::KyVector2 PointerAt(int frame)
{
    return {float((frame * 37) % 1280), float((frame * 23) % 720)};
}

class BenchMenu : public KyMenuBase
{
public:
    BenchMenu() : KyMenuBase(nullptr, nullptr, 1280.0f, 720.0f) {}
};

void BenchAccepted(void*, int32_t) {}

// A registered menu of 200 buttons laid out on the screen, and the rectangles they cover.
struct MenuRig
{
    MenuRig()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        manager = KyMenuManager::GetInstance();
        menu = new BenchMenu();
        manager->RegisterMenu("EmptyLowMenu", new BenchMenu(), 0);
        manager->RegisterMenu("BenchMenu", menu, 0);
        for (int v = 0; v < kViews; ++v)
        {
            KyMenuItemView* view = new KyMenuItemView(1280.0f, 72.0f);
            view->SetPosition(0.0f, float(v) * 72.0f);
            for (int b = 0; b < kButtonsPerView; ++b)
            {
                KyMenuItemButton* button = new KyMenuItemButton("");
                button->SetWidth(kButtonWidth);
                button->SetHeight(kButtonHeight);
                button->SetPosition(32.0f + float(b) * 64.0f, 36.0f);
                button->GetAcceptedListeners().Add(&BenchAccepted, nullptr);
                view->AddItem(button);
                const float x = 32.0f + float(b) * 64.0f;
                const float y = float(v) * 72.0f + 36.0f;
                rects.push_back({x - kButtonWidth * 0.5f, y - kButtonHeight * 0.5f, x + kButtonWidth * 0.5f,
                                 y + kButtonHeight * 0.5f});
            }
            menu->AddItem(view);
        }
        manager->PushMenu("BenchMenu");
    }
    ~MenuRig()
    {
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    KyMenuManager* manager;
    BenchMenu* menu;
    std::vector<BenchRect> rects;
};

class BenchMouse : public KyInputDevice
{
public:
    BenchMouse()
    {
        m_data = &m_mouse;
        SetConnected(true);
    }
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest&) override {}
    KyMouseInputDeviceData m_mouse;
};

void BM_RectArrayHitTest(benchmark::State& state)
{
    MenuRig rig;
    KyBenchRatio::LoopClock clock;
    int frame = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const Math::KyVector2 p = PointerAt(frame++);
        for (const BenchRect& r : rig.rects)
        {
            if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
            {
                ++hits;
                break;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    KyBenchRatio::RecordReference("rects", state, clock);
}
BENCHMARK(BM_RectArrayHitTest);

void BM_MenuHitTestPointer(benchmark::State& state)
{
    MenuRig rig;
    KyBenchRatio::LoopClock clock;
    int frame = 0;
    int hits = 0;
    for (auto _ : state)
    {
        hits += rig.menu->HitTestPointer(PointerAt(frame++)) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    KyBenchRatio::ReportRatio("rects", state, clock);
}
BENCHMARK(BM_MenuHitTestPointer);

// The pad's update from a moving mouse, then the dispatch: the wheel, the
// pointer-over-selectable test, the pointer passed to the items, the buttons.
void BM_MenuDispatchMovingMouse(benchmark::State& state)
{
    MenuRig rig;
    BenchMouse mouse;
    KyInputDevice* devices[1] = {&mouse};
    KyMenuGamePad& pad = rig.manager->GetSharedPad();
    KyBenchRatio::LoopClock clock;
    int frame = 0;
    for (auto _ : state)
    {
        const Math::KyVector2 p = PointerAt(frame++);
        mouse.m_mouse.SetDelta({1.0f, 1.0f});
        mouse.m_mouse.SetViewPosition({p.x, p.y});
        pad.UpdateFromDevices(1.0f / 60.0f, devices, 1);
        benchmark::DoNotOptimize(rig.manager->DispatchPadInput(rig.menu, &pad, 0));
    }
    KyBenchRatio::ReportRatio("rects", state, clock);
}
BENCHMARK(BM_MenuDispatchMovingMouse);

std::string BenchText()
{
    std::string text;
    while (text.size() < 4096)
        text += "Start ^C2mission\xE3\x82\xA2\xE3\x82\xA4 caf\xC3\xA9 \xF0\x9F\x98\x80 ";
    return text;
}

void BM_Utf8CountChars(benchmark::State& state)
{
    const std::string text = BenchText();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(KyStringUtils::Utf8CountChars(text.c_str()));
    KyBenchRatio::RecordReference("utf8", state, clock);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Utf8CountChars);

// The menus of the game's size, three layers, a menu up on the first two.
struct ManyMenusRig
{
    ManyMenusRig()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        manager = KyMenuManager::GetInstance();
        const char* roots[] = {"EmptyLowMenu", "EmptyMediumMenu", "EmptyHighMenu"};
        for (int32_t layer = 0; layer < KyMenuManager::kLayerCount; ++layer)
            manager->RegisterMenu(roots[layer], new BenchMenu(), layer);
        for (int i = 0; i < 120; ++i)
        {
            names.push_back("GameMenu" + std::to_string(i));
            manager->RegisterMenu(names.back().c_str(), new BenchMenu(), i % 3 == 2 ? 1 : 0);
        }
        for (const char* name : {"ContiguousMenu", "LockboxLevelMenu", "VideoMenu", "HudMenu"})
            manager->RegisterMenu(name, new BenchMenu(), 0);
        manager->PushMenu("HudMenu");
        manager->PushMenu("GameMenu2");
        manager->Tick(0.0f);
    }
    ~ManyMenusRig()
    {
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    KyMenuManager* manager;
    std::vector<std::string> names;
};

const char* const kPauseMenus[] = {"ContiguousMenu", "LockboxLevelMenu", "VideoMenu"};

void BM_MenuActiveLookedUp(benchmark::State& state)
{
    ManyMenusRig rig;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const char* name : kPauseMenus)
            benchmark::DoNotOptimize(rig.manager->GetMenuDepth(name) >= 0);
    }
    KyBenchRatio::RecordReference("looked up", state, clock);
}
BENCHMARK(BM_MenuActiveLookedUp);

void BM_MenuActive(benchmark::State& state)
{
    ManyMenusRig rig;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const char* name : kPauseMenus)
            benchmark::DoNotOptimize(rig.manager->IsMenuActive(name));
    }
    KyBenchRatio::ReportRatio("looked up", state, clock);
}
BENCHMARK(BM_MenuActive);

void BM_TextWidthUnits(benchmark::State& state)
{
    const std::string text = BenchText();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(KyMenuUtils::GetTextWidthUnits(text.c_str()));
    KyBenchRatio::ReportRatio("utf8", state, clock);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TextWidthUnits);
}  // namespace
