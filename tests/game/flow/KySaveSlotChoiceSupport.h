#pragma once

// The save-slot choice a seated person without a profile goes through in the
// running game (the join monitor's list, label entry and choosers, made by
// the game's join host), answered as a player answers it: the list's row,
// the label offered, the permadeath and difficulty boxes.
#include <cstdint>
#include <functional>
#include <type_traits>

#include <gtest/gtest.h>

#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyChooseSettingMenuItems.h"
#include "game/menus/KyChooseSlotMenuItem.h"
#include "game/menus/KyTextInputMenu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace KySaveSlotChoice
{
// Runs the game until `done` holds, for at most `ticks` ticks; true when it held.
using RunUntil = std::function<bool(const std::function<bool()>& done, int ticks)>;

// The join monitor's item of that type under its display node; null when none.
template <class Item>
Item* FindJoinItem(KyGameManager* game)
{
    KyDisplayNodeObject* node = game != nullptr && game->GetJoinMonitor() != nullptr
                                    ? game->GetJoinMonitor()->GetDisplayNode()
                                    : nullptr;
    for (KyDisplayNodeObject* child = node != nullptr ? node->GetFirstChild() : nullptr; child != nullptr;
         child = child->GetNextSibling())
        if (auto* item = dynamic_cast<Item*>(child))
            return item;
    return nullptr;
}

// The save-slot list once it has read every slot; null when it never opened.
inline KyChooseSlotMenuItem* WaitForTheList(KyGameManager* game, const RunUntil& run, int ticks = 6000)
{
    KyChooseSlotMenuItem* list = nullptr;
    const bool read = run(
        [&] {
            list = FindJoinItem<KyChooseSlotMenuItem>(game);
            if (list == nullptr)
                return false;
            for (int32_t slot = 0; slot < KyChooseSlotMenuItem::kSlotCount; ++slot)
                if (list->GetSlotStatus(slot) <= KyChooseSlotMenuItem::kLoading)
                    return false;
            return true;
        },
        ticks);
    return read ? list : nullptr;
}

// The local user of that slot plays a valid profile and its join has settled.
inline bool PlaysAProfile(KyGameManager* game, int32_t slot)
{
    const auto* users = dynamic_cast<KyGameUserManager*>(game->GetGameUserManager());
    return users != nullptr && game->GetJoinMonitor()->IsUserIdle(slot) &&
           KyGameUserProfileUtils::HasValidProfile(users->GetLocalGameUser(slot));
}

// On the list that opened for `user` (local slot): the first slot, empty,
// takes a new profile under the label offered, Permakeep (the second box)
// and the difficulty box `difficultySteps` down from Normal (0 keeps Normal,
// 1 is Friendly). Succeeds once the user plays the new profile.
inline ::testing::AssertionResult TakeANewProfile(KyGameManager* game, int32_t user, const RunUntil& run,
                                                  int32_t difficultySteps = 0, const char* typed = nullptr)
{
    KyGameUserJoinMonitor* monitor = game->GetJoinMonitor();
    KyChooseSlotMenuItem* list = WaitForTheList(game, run);
    if (list == nullptr)
        return ::testing::AssertionFailure() << "no save-slot list (join state " << monitor->GetSlotStateName(0) << ")";
    if (list->GetSlotStatus(0) != KyChooseSlotMenuItem::kEmpty)
        return ::testing::AssertionFailure() << "the first slot is not empty: " << list->GetSlotStatus(0);
    list->SelectRow(0);
    list->OnAcceptSelection(user);
    KyMenuManager* menus = KyMenuManager::GetInstance();
    if (!run([menus] { return menus->IsMenuActive("TextInputMenu"); }, 6000))
        return ::testing::AssertionFailure() << "no label entry (join state " << monitor->GetSlotStateName(0) << ")";
    auto* label = dynamic_cast<KyTextInputMenu*>(menus->FindRegisteredMenu("TextInputMenu"));
    if (typed != nullptr)
        label->GetInput()->SetText(typed);
    label->OnAcceptSelection(user);
    // Each chooser once it shows: `steps` down, then accepted.
    const auto choose = [&](auto* chooser, int32_t steps, const char* what) -> ::testing::AssertionResult {
        using Item = std::remove_pointer_t<decltype(chooser)>;
        if (!run([&] { return (chooser = FindJoinItem<Item>(game)) != nullptr; }, 6000))
            return ::testing::AssertionFailure() << "no " << what << " chooser (join state "
                                                 << monitor->GetSlotStateName(0) << ")";
        run([] { return false; }, 5);
        for (int32_t step = 0; step < steps; ++step)
            chooser->OnNavigate(user, 1);
        chooser->OnAcceptSelection(user);
        return ::testing::AssertionSuccess();
    };
    if (::testing::AssertionResult chosen = choose(static_cast<KyChoosePermadeathMenuItem*>(nullptr), 1, "permadeath");
        !chosen)
        return chosen;
    if (::testing::AssertionResult chosen =
            choose(static_cast<KyChooseDifficultyCategoryMenuItem*>(nullptr), difficultySteps, "difficulty");
        !chosen)
        return chosen;
    if (!run([game, user] { return PlaysAProfile(game, user); }, 6000))
        return ::testing::AssertionFailure() << "the new profile never came (join state "
                                             << monitor->GetSlotStateName(0) << ")";
    return ::testing::AssertionSuccess();
}

// On the list that opened for `user`: the first slot's saved profile is
// taken. Succeeds once the user plays it.
inline ::testing::AssertionResult TakeTheSavedProfile(KyGameManager* game, int32_t user, const RunUntil& run)
{
    KyChooseSlotMenuItem* list = WaitForTheList(game, run);
    if (list == nullptr)
        return ::testing::AssertionFailure() << "no save-slot list";
    if (list->GetSlotStatus(0) != KyChooseSlotMenuItem::kHoldsProfile)
        return ::testing::AssertionFailure() << "the first slot holds no profile: " << list->GetSlotStatus(0);
    list->SelectRow(0);
    list->OnAcceptSelection(user);
    if (!run([game, user] { return PlaysAProfile(game, user); }, 6000))
        return ::testing::AssertionFailure() << "the saved profile never came";
    return ::testing::AssertionSuccess();
}

// For a test of a screen past the choice: the seated user of that local
// slot (no profile yet) is asked for a save slot as a screen asks (the join
// monitor in its profile flow, for that user alone) and takes a new profile
// in the first slot (under the label offered, or `typed`); the monitor is
// switched off again, the user kept.
inline ::testing::AssertionResult GiveTheSeatedUserANewProfile(KyGameManager* game, int32_t slot, const RunUntil& run,
                                                               const char* typed = nullptr)
{
    KyGameUserJoinMonitor* monitor = game->GetJoinMonitor();
    monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 1);
    if (!monitor->RequestChooseSaveSlotForUser(slot))
    {
        monitor->Deactivate(false);
        return ::testing::AssertionFailure() << "the monitor refused the save-slot choice";
    }
    ::testing::AssertionResult taken = TakeANewProfile(game, slot, run, 0, typed);
    monitor->Deactivate(false);
    return taken;
}
}  // namespace KySaveSlotChoice
