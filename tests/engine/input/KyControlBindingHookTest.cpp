/*
 * Checks that a table of control rows, turned into a builder hook, gives each action the keys and
 * mouse inputs of the rows that target it. Build runs the hook while a pad rebuilds its bindings,
 * and Inputs reads the result back as pairs of kind and code. In those pairs kind 2 is a key, 3 a
 * mouse button and 4 the wheel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/input/KyBindingBuilder.h"
#include "engine/input/KyControlBindingHook.h"
#include "engine/input/KyDigitalBinding.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/resource/storage/KyGamePreferences.h"

namespace
{
uint32_t H(const char* name) { return KyHash::Compute(name); }

// The (kind, code) of every keyboard and mouse input bound to an action.
std::vector<std::pair<int32_t, int32_t>> Inputs(const KyBaseGamePad& pad, const char* action)
{
    // Numbering starts at 0 and has no gaps, so the first index that cannot be described ends the
    // list.
    std::vector<std::pair<int32_t, int32_t>> inputs;
    KyInputOrigin origin;
    for (uint32_t n = 0; pad.DescribeActionNth(H(action), kInputTypeKeyboard, n, &origin); ++n)
        inputs.push_back({origin.m_kind, origin.m_code});
    return inputs;
}

// The keyboard and mouse inputs of an action after the gameplay pad and the
// menu pad rebuilt their bindings with the table's hook.
std::vector<std::pair<int32_t, int32_t>> Build(const KyControlBindingTable& table, const char* action)
{
    const KyBindingBuilderHook hook = KyControlBindingHook::MakeHook(&table);
    KyDuvevGamePad pad;
    pad.SetLayout(0, &hook);
    // Gameplay actions such as Jump are found here; names the gameplay pad lacks, such as MenuUp,
    // are built on the menu pad instead.
    if (pad.FindAction(H(action)) != nullptr)
        return Inputs(pad, action);
    KyMenuGamePad menu;
    menu.BindDefaults(&hook);
    return Inputs(menu, action);
}

using Inputs_t = std::vector<std::pair<int32_t, int32_t>>;
}  // namespace

TEST(KyControlBindingHookTest, EachActionGetsTheInputsOfTheRowsThatTargetIt)
{
    KyGamePreferences preferences;
    const KyControlBindingTable& table = preferences.m_controls;
    ASSERT_EQ(table.m_rowCount, 13u);
    EXPECT_EQ(Build(table, "MenuUp"), (Inputs_t{{2, 0x26}})) << "the movement rows drive the menu too";
    EXPECT_EQ(Build(table, "MenuRepeatLeft"), (Inputs_t{{2, 0x25}}));
    EXPECT_EQ(Build(table, "Shoot"), (Inputs_t{{2, 0x44}, {3, 0}})) << "D and the left mouse button";
    EXPECT_EQ(Build(table, "Interact"), (Inputs_t{{2, 0x0D}, {2, 0x6C}}));
    EXPECT_EQ(Build(table, "Pause"), (Inputs_t{{2, 0x1B}})) << "no row targets it: the pad's own Escape alone";

    // Every row that targets an action adds to it, in row order, and the wheel too.
    KyControlBindingTable custom = table;
    // Jump already has the space bar from its own row. The appended row adds wheel down behind it,
    // giving {2, 0x20} and then {4, -1}.
    KyControlBindingRow extra(H("Extra"));
    extra.AddTarget(H("Jump"));
    extra.SetMouseWheel(0, -1);
    custom.AppendRow(extra);
    EXPECT_EQ(Build(custom, "Jump"), (Inputs_t{{2, 0x20}, {4, -1}}));
}

TEST(KyControlBindingHookTest, ResolvedConflictsLeaveOnlyTheFirstPlaceOfAKey)
{
    KyGamePreferences preferences;
    KyControlBindingTable& table = preferences.m_controls;
    // D now stands in both the Jump row and the Shoot row. Resolving keeps it for Jump and takes
    // it from Shoot, whose mouse button is not in conflict.
    table.FindRowForAction(H("Jump"))->SetKey(0, 0x44);
    table.ResolveConflicts();
    EXPECT_EQ(Build(table, "Jump"), (Inputs_t{{2, 0x44}}));
    EXPECT_EQ(Build(table, "Shoot"), (Inputs_t{{3, 0}})) << "the Shoot row keeps its mouse button";
}

TEST(KyControlBindingHookTest, TheGameplayPadTakesTheTableThroughItsLayout)
{
    KyGamePreferences preferences;
    KyDuvevGamePad pad;
    const KyBindingBuilderHook hook = KyControlBindingHook::MakeHook(&preferences.m_controls);
    pad.SetLayout(0, &hook);
    const Inputs_t grenade = Inputs(pad, "Grenade");
    // Looks for the S key and mouse button 2 anywhere in the list, so neither their order nor
    // further inputs matter here.
    EXPECT_NE(std::find(grenade.begin(), grenade.end(), std::make_pair(2, 0x53)), grenade.end());
    EXPECT_NE(std::find(grenade.begin(), grenade.end(), std::make_pair(3, 2)), grenade.end());
}
