// The player setup screen's frame with four seated users (its panels kept in
// step with the users and their ready flags every frame) beside a reference:
// the same four panel items ticking alone. Four panels' prompt update (the
// ready line with its warnings, from each user's profile) beside only
// setting the four lines' visibility. The lockbox list of 500 items
// (gathered from the four containers, keyed and sorted) beside a plain copy
// of the same items. And the staging exit message: the
// host's mission written into the 660-byte message and read back with the
// peer's checks, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyMissionData.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/online/KyGameSessionUtils.h"

namespace
{
// Four seated local users, none of them ready.
class FourUsers : public KyGameUserManagerBase
{
public:
    // The base's seats point into this object's own array. The members are already constructed
    // when this body runs, so the addresses refer to finished users.
    FourUsers()
    {
        for (int32_t i = 0; i < 4; ++i)
            m_users[i] = &m_owned[i];
        m_host = true;
    }
    // Members are destroyed before the base class, so m_owned is gone by the time the base
    // destructor runs. Emptying the seats here leaves it no pointers to dead users.
    ~FourUsers() override
    {
        for (auto& user : m_users)
            user = nullptr;
    }
    // An index outside the seats, such as -1 or kMaxUsers, gives null instead of reading past the
    // array.
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        return index >= 0 && index < kMaxUsers ? m_users[index] : nullptr;
    }
    // Owned by value; the seats only borrow these. The fixtures below hang their profiles on them
    // directly and must take them off again before the profiles die.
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
    {
        // All four panels tick before the single EndTick. The screen's benchmark also calls
        // EndTick once per iteration, so its cost lies on both sides of the ratio.
        for (auto& panel : panels)
            panel->Tick(1.0f / 60.0f);
        KyBenchMenuClips::EndTick();
    }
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
    // A tick of zero length lets the manager act on the push before the checks below, without
    // advancing the screen's time.
    menus->Tick(0.0f);
    // Panel 3 belongs to the last of the four users, so finding it with user index 3 shows that
    // the seating got that far. The null test must come before GetUserIndex.
    if (!menu->IsScreenActive() || menu->GetPanel(3, false) == nullptr || menu->GetPanel(3, false)->GetUserIndex() != 3)
    {
        state.SkipWithError("the screen did not come up with four users");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The menu is ticked directly, leaving the manager's own work out of the figure.
        menu->Tick(1.0f / 60.0f);
        KyBenchMenuClips::EndTick();
    }
    KyBenchRatio::ReportRatio("four panels", state, clock);
    // Checked after the loop, because a screen that left its run state partway would have been
    // timed doing something else.
    if (std::strcmp(menu->GetStateName(), "RunState") != 0)
        state.SkipWithError("the screen left while nobody was ready");
}
BENCHMARK(BM_PlayerSetupFrameWithFourUsers);

void BM_StagingExitBytesCopyReference(benchmark::State& state)
{
    // The first three bytes are 1, 2 and 3; the language fills the rest with zeros.
    uint8_t from[KyGameSessionUtils::kStagingExitBodySize] = {1, 2, 3};
    uint8_t to[KyGameSessionUtils::kStagingExitBodySize] = {};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(to, from, sizeof(to));
        // Without these two barriers the compiler could drop the repeated copies, as nothing else
        // reads the target.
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
    // Fetched once outside the timing, and the same context serves both writing and reading.
    const KyGameSessionUtils::RecordContext context = KyGameSessionUtils::GetRecordContext();
    uint8_t body[KyGameSessionUtils::kStagingExitBodySize] = {};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyGameSessionUtils::Convert(mission, 5, 0, context, body);
        // A fresh mission for each pass, so nothing read earlier can carry over; constructing it
        // is part of the measured time.
        KyMissionData read;
        uint8_t type = 0;
        uint8_t value = 0;
        // The checks run left to right and stop at the first failure. The start type in byte 0 and
        // the level file name from byte 16 must both pass before the body is converted, so a
        // mission with a refused name would time only the checks.
        const bool taken = KyPlayerStagingMenu::IsValidStartType(body[0]) &&
                           KyPlayerStagingMenu::IsPlainLevelFileName(reinterpret_cast<const char*>(body + 16)) &&
                           KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), context, read, type, value);
        benchmark::DoNotOptimize(taken);
        benchmark::DoNotOptimize(read.seed);
    }
    KyBenchRatio::ReportRatio("staging exit", state, clock);
}
BENCHMARK(BM_StagingExitWriteAndRead);

// One user whose last mission brought back 500 items: hats, guns and boosts
// spread over the four containers.
struct LockboxLoot
{
    LockboxLoot()
    {
        profile.SetValid(true);
        users.m_owned[0].m_profile = &profile;
        for (int32_t i = 0; i < kItems; ++i)
        {
            KyInventoryItem item;
            // The kinds rotate with i: 0 is a hat, 1 a gun, 2 a boost, 3 a hat again. Over 500
            // items that makes 167 hats, 167 guns and 166 boosts.
            const int32_t kind = i % 3 == 0 ? KyInventoryItem::kHat : i % 3 == 1 ? KyInventoryItem::kGun : KyInventoryItem::kBoost;
            if (kind == KyInventoryItem::kHat)
                item.InitHat(kind, uint32_t(i));
            else if (kind == KyInventoryItem::kGun)
                item.InitGun(kind, i % 2 == 0 ? "default_assault" : "sniper");
            else
                item.InitKind(kind);
            item.SetUniqueId(i);
            // Each container gets 125 items. Because 3 and 4 share no factor, the kinds mix in
            // every container: container 0 receives item 0 (a hat), item 4 (a gun) and item 8 (a
            // boost).
            KyInventory* list = KyGameUserProfileUtils::GetCollectedItemList(&profile, i % 4);
            if (kind == KyInventoryItem::kHat)
                list->AddHat(item);
            else if (kind == KyInventoryItem::kGun)
                list->AddGun(item);
            else
                list->AddBoost(item);
        }
    }
    // The profile is declared after the users and so dies first; the user must let go of it before
    // that.
    ~LockboxLoot() { users.m_owned[0].m_profile = nullptr; }
    static constexpr int32_t kItems = 500;
    FourUsers users;
    KyGameUserProfile profile;
};

void BM_LockboxItemsCopyReference(benchmark::State& state)
{
    LockboxLoot loot;
    std::vector<KyPlayerSetupMenuItem::ListEntry> entries;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Clearing keeps the vector's capacity, so only the first pass pays for growth and later
        // ones are plain copying.
        entries.clear();
        for (int32_t container = 0; container < 4; ++container)
        {
            KyInventory* list = KyGameUserProfileUtils::GetCollectedItemList(&loot.profile, container);
            // Entries number their container from 1, so items of container 0 are stored with 1.
            // The last field stays 0, as this reference does no keying or sorting.
            for (int32_t i = 0; i < list->GetAllItemCount(); ++i)
                entries.push_back({*list->GetItemAt(i), container + 1, 0});
        }
        benchmark::DoNotOptimize(entries.data());
    }
    KyBenchRatio::RecordReference("lockbox list", state, clock);
}
BENCHMARK(BM_LockboxItemsCopyReference);

void BM_ShowInventoryListOf500Items(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    LockboxLoot loot;
    // The panel gets the loot's users, and SetUser(0) below picks the one whose profile holds the
    // items.
    KySmartPointer<KyPlayerSetupMenuItem> panel = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartLockbox, &loot.users);
    panel->SetUser(0);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        panel->ShowInventoryList();
        benchmark::DoNotOptimize(panel->GetListEntries().data());
    }
    KyBenchRatio::ReportRatio("lockbox list", state, clock);
    // The list is rebuilt in every iteration, so exactly 500 entries at the end also shows that
    // repeated calls neither pile up items nor lose them.
    if (panel->GetListEntries().size() != size_t(LockboxLoot::kItems))
        state.SkipWithError("the list does not hold every item");
    panel->Destroy();
}
BENCHMARK(BM_ShowInventoryListOf500Items);

// Four users with profiles on their gear pages.
struct FourGearPages
{
    FourGearPages()
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            profiles[i].SetValid(true);
            // The profile is attached and given its boost before the panel is created and seated,
            // so the panel finds both from its first tick.
            users.m_owned[i].m_profile = &profiles[i];
            KyInventoryItem boost;
            boost.InitKind(KyInventoryItem::kBoost);
            boost.SetUniqueId(int32_t(profiles[i].GetInventory().NextItemId()));
            profiles[i].GetInventory().AddBoost(boost);
            panels[i] = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartSetup, &users);
            panels[i]->SetScreenActive(true);
            panels[i]->SetUser(i);
            // Three untimed frames bring the panel to its gear page; the prompt benchmark verifies
            // that page by its state name.
            for (int32_t frame = 0; frame < 3; ++frame)
                panels[i]->Tick(1.0f / 60.0f);
        }
    }
    // The panel is destroyed while its user still has a profile, and only then is the profile
    // detached. Both happen before the members themselves are destroyed.
    ~FourGearPages()
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            panels[i]->Destroy();
            users.m_owned[i].m_profile = nullptr;
        }
    }
    FourUsers users;
    KyGameUserProfile profiles[4];
    KySmartPointer<KyPlayerSetupMenuItem> panels[4];
};

void BM_FourReadyLinesVisibilityReference(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    FourGearPages pages;
    KyBenchRatio::LoopClock clock;
    // The same label on the same four pages is only hidden, with no profile consulted, which
    // leaves the working out of the line as the difference.
    for (auto _ : state)
        for (auto& panel : pages.panels)
            panel->GetReadyLabel()->SetVisible(false);
    KyBenchRatio::RecordReference("four prompt updates", state, clock);
}
BENCHMARK(BM_FourReadyLinesVisibilityReference);

void BM_FourPanelsUpdatePrompts(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    FourGearPages pages;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (auto& panel : pages.panels)
            panel->UpdatePrompts(0.0f);
    KyBenchRatio::ReportRatio("four prompt updates", state, clock);
    // On another page the update could do different work, so the state is compared after the loop,
    // on the last panel as a sample.
    if (std::strcmp(pages.panels[3]->GetStateName(), "SelectEquipment") != 0)
        state.SkipWithError("the panels are not on their gear pages");
}
BENCHMARK(BM_FourPanelsUpdatePrompts);
}  // namespace
