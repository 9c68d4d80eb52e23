/*
 * Follows input from device data through bindings and pads to actions. Tests write into the state
 * of fake devices, run an update, and read an action's level (m_down) or its edges (m_pressed,
 * m_released), which last for one update. Bindings collect presses over the devices fed to them
 * until they are reset. Several tests run two builds of the same bindings side by side, one
 * combined and one read child by child, and require equal answers. The rest cover the binding
 * builder, the menu pad, key names and the Steam schema.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "InputTestFakes.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyBindingBuilder.h"
#include "engine/input/KyDigitalBinding.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyInputUtils.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/input/PlatformDirectInput.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformXInputGamePadInputDevice.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"
#include "engine/input/steam/PlatformSteamControllerSchema.h"

namespace
{
using namespace KyInputActionNames;

template <class Data>
using TestDevice = KyTestInputDevice<Data>;
using TestPad = TestDevice<KyGamePadInputDeviceData>;
using TestKeyboard = TestDevice<KyKeyboardInputDeviceData>;
using TestMouse = TestDevice<KyMouseInputDeviceData>;

KySteamInputOrigin Origin(int32_t kind, intptr_t value)
{
    KySteamInputOrigin origin;
    origin.m_kind = kind;
    origin.m_controllerType = kControllerTypeSteam;
    origin.m_value = value;
    return origin;
}
}  // namespace

// Each binding is fed data of its own kind, data of another kind, or null. Data it cannot read
// must neither activate it nor disturb it.
TEST(KyDigitalBindingTest, EachKindReadsOnlyItsOwnData)
{
    KyKeyboardInputDeviceData keyboard;
    KyMouseInputDeviceData mouse;
    KyGamePadInputDeviceData pad;
    keyboard.SetKey(27, true);
    mouse.SetButton(2, true);
    mouse.SetWheel(-1.0f);
    // The left trigger counts as button bit 0x0400, which the cases below write as a number.
    pad.m_buttons = kPadButtonLeftTrigger;
    pad.m_leftY = -0.5f;

    struct Case
    {
        const char* m_name;
        // Made with new in the table and deleted at the end of its pass through the loop.
        KyDigitalBinding* m_binding;
        const KyInputDeviceData* m_data;
        int32_t m_controllerType;
        bool m_active;
    };
    // Key codes use their low byte: 0x100 + 27 is 0x11B, whose low byte is 27. The remap's mask
    // has a bit for each controller type: 0x1F00 has bits 8 to 12 set, so type 9 reads the
    // alternate 0x0400, which is pressed, while type 0 reads the primary 0x8000, which is not.
    const Case cases[] = {
        {"key on mouse data", new KyKeyDigitalBinding(27), &mouse, -1, false},
        {"key, low byte", new KyKeyDigitalBinding(0x100 + 27), &keyboard, -1, true},
        {"key up", new KyKeyDigitalBinding(28), &keyboard, -1, false},
        {"live mouse button", new KyMouseButtonDigitalBinding(2, true), &mouse, -1, true},
        {"dead mouse button", new KyMouseButtonDigitalBinding(2, false), &mouse, -1, false},
        {"mouse button on keyboard", new KyMouseButtonDigitalBinding(2, true), &keyboard, -1, false},
        {"wheel down", new KyMouseWheelDigitalBinding(-1), &mouse, -1, true},
        {"wheel up", new KyMouseWheelDigitalBinding(1), &mouse, -1, false},
        {"trigger as button", new KyPadButtonDigitalBinding(0x0400), &pad, 0, true},
        {"either of two bits", new KyPadButtonDigitalBinding(0x0401), &pad, 0, true},
        {"other button", new KyPadButtonDigitalBinding(0x0800), &pad, 0, false},
        {"button on null data", new KyPadButtonDigitalBinding(0x0400), nullptr, 0, false},
        {"stick down at -0.5", new KyPadStickDigitalBinding(0, 1, -1), &pad, 0, true},
        {"stick up at -0.5", new KyPadStickDigitalBinding(0, 1, 1), &pad, 0, false},
        {"remap reads alternate on Nx", new KyPadButtonRemapDigitalBinding(0x8000, 0x0400, 0x1F00), &pad, 9, true},
        {"remap reads primary elsewhere", new KyPadButtonRemapDigitalBinding(0x8000, 0x0400, 0x1F00), &pad, 0, false},
    };
    for (const Case& c : cases)
    {
        c.m_binding->Update(0.0f, c.m_data, c.m_controllerType);
        EXPECT_EQ(c.m_binding->IsActive(), c.m_active) << c.m_name;
        // Other data never clears a binding; only Reset does.
        c.m_binding->Update(0.0f, nullptr, -1);
        EXPECT_EQ(c.m_binding->IsActive(), c.m_active) << c.m_name;
        c.m_binding->Reset();
        EXPECT_FALSE(c.m_binding->IsActive()) << c.m_name;
        delete c.m_binding;
    }

    // The threshold is 0.5 and includes it: -0.5 was active above, -0.49 is not. A full push the
    // other way must not count either.
    KyPadStickDigitalBinding stick(0, 1, -1);
    pad.m_leftY = -0.49f;
    stick.Update(0.0f, &pad, 0);
    EXPECT_FALSE(stick.IsActive());
    pad.m_leftY = 1.0f;
    stick.Update(0.0f, &pad, 0);
    EXPECT_FALSE(stick.IsActive());
}

namespace
{
// A child of no particular data type: active on any data that is there.
class AnyDataBinding : public KyDigitalBinding
{
public:
    // Sets the level but does not clear it, like the other bindings: a later device without a
    // press must not undo an earlier one's.
    void Update(float, const KyInputDeviceData* data, int32_t) override
    {
        if (data != nullptr)
            m_active = true;
    }
    bool DescribeForInputType(int32_t, KyInputOrigin*) const override { return false; }
    bool DescribeForDevice(const KyInputDevice*, KyInputOrigin*) const override { return false; }
};

// A pad button of a class of its own: it reads the top face button whatever
// button it was made with.
class TopFaceButtonBinding : public KyPadButtonDigitalBinding
{
public:
    TopFaceButtonBinding() : KyPadButtonDigitalBinding(kPadButtonFaceBottom) {}
    // Reading the button given to the constructor would give a wrong answer: data with just the
    // bottom face pressed must leave this binding inactive. A reader therefore has to ask through
    // this virtual method.
    uint32_t GetButton(int32_t) const override { return kPadButtonFaceTop; }
};

// One of each kind of child, in the order an Or holds them.
constexpr int32_t kChildKinds = 9;
// Makes a new object on each call, since the test needs two equal children: one for the Or and one
// to feed alone.
KyDigitalBinding* MakeChild(int32_t kind)
{
    switch (kind)
    {
    case 0: return new KyKeyDigitalBinding(27);
    case 1: return new KyMouseButtonDigitalBinding(1, true);
    case 2: return new KyPadButtonRemapDigitalBinding(kPadButtonFaceBottom, kPadButtonFaceRight, 0x1F00);
    case 3: return new KyPadStickDigitalBinding(0, 0, 1);
    case 4: return new KySteamControllerDigitalBinding(kJump);
    case 5: return new KyPadButtonDigitalBinding(kPadButtonFaceTop);
    case 6: return new KyMouseWheelDigitalBinding(1);
    case 7: return new TopFaceButtonBinding();
    default: return new AnyDataBinding();
    }
}

// Pad data of a class of its own, which the pad bindings read as pad data.
const KyTypeRecord s_derivedPadDataType("DerivedPadData", KyGamePadInputDeviceData::GetStaticType());
class DerivedPadData : public KyGamePadInputDeviceData
{
public:
    // The record names the pad data's type as its parent. A reader that compares for the exact pad
    // type would miss this data; one that follows the parents accepts it.
    const KyTypeRecord* GetType() const override { return &s_derivedPadDataType; }
};
}  // namespace

// Uses the children themselves as the reference: an Or must be active exactly when at least one of
// its children, fed the same data alone, is active. No expected values are written down, so a new
// child kind or feed needs no new answers.
TEST(KyDigitalBindingTest, AnOrBindingAnswersAsItsChildrenFedAloneAndResetClearsThemAll)
{
    KyKeyboardInputDeviceData keyboard;
    keyboard.SetKey(27, true);
    KyMouseInputDeviceData mouse;
    mouse.SetButton(1, true);
    KyGamePadInputDeviceData buttonPad;
    buttonPad.m_buttons = kPadButtonFaceBottom;
    KyGamePadInputDeviceData stickPad;
    stickPad.m_leftX = 0.75f;
    KySteamControllerInputDeviceData steam;
    // The two origins say where the Steam press came from; here they serve as filler for the press
    // itself.
    steam.SetDigitalAction(kJump, true, Origin(0, 1), Origin(0, 2));
    // A keyboard with no key down: its type has readers, but nothing activates.
    KyKeyboardInputDeviceData idle;
    KyMouseInputDeviceData wheel;
    wheel.SetWheel(1.0f);
    DerivedPadData topPad;
    topPad.m_buttons = kPadButtonFaceTop | kPadButtonFaceBottom;
    // Pads at rest (its own class too) and pads off rest by one input only:
    // an axis held the other way or below the stick's threshold, an axis
    // that is not a number, a button no child reads.
    KyGamePadInputDeviceData restPad;
    DerivedPadData restDerivedPad;
    KyGamePadInputDeviceData backPad;
    backPad.m_leftX = -0.75f;
    KyGamePadInputDeviceData nearPad;
    nearPad.m_leftX = 0.25f;
    KyGamePadInputDeviceData nanPad;
    // Ordered comparisons with NaN are all false, so "below the threshold" and "not at or above
    // it" give different answers. The Or must still agree with the stick binding fed alone.
    nanPad.m_leftX = std::numeric_limits<float>::quiet_NaN();
    KyGamePadInputDeviceData rightStickPad;
    rightStickPad.m_rightY = 0.75f;
    KyGamePadInputDeviceData otherButtonPad;
    otherButtonPad.m_buttons = kPadButtonLeftTrigger;
    // Each feed: the data of one device and its controller type (9 reads the
    // remapped button, so the face-bottom press does not count there). The
    // feeds bring more types of data than an Or remembers the readers of.
    struct Feed
    {
        const KyInputDeviceData* m_data;
        int32_t m_controllerType;
    };
    // Seventeen feeds. The same buttonPad appears under types 0 and 9, because the remapped child
    // reads another button for type 9.
    const Feed feeds[] = {{&keyboard, -1}, {&mouse, -1},     {&buttonPad, 0}, {&buttonPad, 9},
                          {&stickPad, 0},  {&steam, kControllerTypeSteam},      {&idle, -1},
                          {&wheel, -1},    {&topPad, 9},     {&restPad, 0},
                          {&restDerivedPad, 9},                  {&backPad, 0},
                          {&nearPad, 0},   {&nanPad, 0},     {&rightStickPad, 0},
                          {&otherButtonPad, 0},                  {nullptr, -1}};
    constexpr int32_t kFeeds = int32_t(sizeof(feeds) / sizeof(feeds[0]));

    // Every child set the Or can hold (a mask over the kinds, six children at
    // most), fed every sequence of two devices, then reset and fed a third.
    for (uint32_t mask = 1; mask < (1u << kChildKinds); ++mask)
    {
        if (__builtin_popcount(mask) > KyCompositeDigitalBinding::kMaxChildren)
            continue;
        KyOrDigitalBinding combined;
        // Stays null for kinds outside the mask, so loops over this array have to skip null.
        KyDigitalBinding* alone[kChildKinds] = {};
        for (int32_t kind = 0; kind < kChildKinds; ++kind)
        {
            if ((mask & (1u << kind)) == 0)
                continue;
            // The test later deletes just the children in alone; those added here are left to the
            // Or.
            combined.AddChild(MakeChild(kind));
            alone[kind] = MakeChild(kind);
        }
        // Feeds the Or and the separate children the same data and returns the reference answer.
        // There is no early exit once a child is active: each one must see each feed, or its level
        // would be wrong in the next step.
        auto feedBoth = [&](const Feed& feed) {
            combined.Update(0.0f, feed.m_data, feed.m_controllerType);
            bool any = false;
            for (KyDigitalBinding* child : alone)
            {
                if (child == nullptr)
                    continue;
                child->Update(0.0f, feed.m_data, feed.m_controllerType);
                any = any || child->IsActive();
            }
            return any;
        };
        for (int32_t first = 0; first < kFeeds; ++first)
        {
            for (int32_t second = 0; second < kFeeds; ++second)
            {
                // Takes every third feed (0, 3, 6, 9, 12 and 15) to keep the number of sequences
                // down.
                for (int32_t third = 0; third < kFeeds; third += 3)
                {
                    // No reset follows the first feed, so its presses carry over. With a key
                    // child, keyboard and then idle still expects active.
                    feedBoth(feeds[first]);
                    const bool expected = feedBoth(feeds[second]);
                    EXPECT_EQ(combined.IsActive(), expected) << mask << " " << first << " " << second;
                    combined.Reset();
                    for (KyDigitalBinding* child : alone)
                        if (child != nullptr)
                            child->Reset();
                    EXPECT_FALSE(combined.IsActive()) << mask << " " << first << " " << second;
                    // Clearing the Or's own level is not enough: a child left active would show
                    // again after the next feed, which the third feed checks.
                    for (int32_t n = 0; combined.GetChild(n) != nullptr; ++n)
                        EXPECT_FALSE(combined.GetChild(n)->IsActive()) << mask << " child " << n;
                    const bool afterReset = feedBoth(feeds[third]);
                    EXPECT_EQ(combined.IsActive(), afterReset) << mask << " then " << third;
                    combined.Reset();
                    for (KyDigitalBinding* child : alone)
                        if (child != nullptr)
                            child->Reset();
                }
            }
        }
        for (KyDigitalBinding* child : alone)
            delete child;
    }
}

// An Or reads its leaf children from what it copied of them: for leaves of
// every kind, made with values the shipped pads do not use, the Or answers as
// the leaf fed alone, on every device's data and controller type.
TEST(KyDigitalBindingTest, AnOrReadsEachLeafAsTheLeafReadsItself)
{
    // Builds a new list on each call, in the same order, so that entry n of one list is the twin
    // of entry n of the other.
    auto leaves = [] {
        return std::vector<KyDigitalBinding*>{
            new KyKeyDigitalBinding(27),
            new KyKeyDigitalBinding(0x200 + 28),
            new KyMouseButtonDigitalBinding(2, true),
            new KyMouseButtonDigitalBinding(2, false),
            new KyMouseButtonDigitalBinding(0, true),
            new KyMouseWheelDigitalBinding(-1),
            new KyMouseWheelDigitalBinding(1),
            new KyMouseWheelDigitalBinding(0),
            new KyPadButtonDigitalBinding(kPadButtonFaceLeft | kPadButtonStart),
            new KyPadButtonDigitalBinding(0),
            new KyPadButtonRemapDigitalBinding(kPadButtonFaceBottom, kPadButtonFaceRight, 0x1F00),
            new KyPadButtonRemapDigitalBinding(kPadButtonFaceRight, kPadButtonFaceBottom, 0x0003),
            new KyPadStickDigitalBinding(0, 0, 1),
            new KyPadStickDigitalBinding(0, 1, -1),
            new KyPadStickDigitalBinding(1, 0, 1),
            new KyPadStickDigitalBinding(1, 1, -1),
            new KyPadStickDigitalBinding(1, 1, 3),
            new KyPadStickDigitalBinding(2, 0, 1),
            new KyPadStickDigitalBinding(0, -1, 1),
        };
    };
    KyKeyboardInputDeviceData keyboard;
    keyboard.SetKey(27, true);
    KyKeyboardInputDeviceData otherKeys;
    otherKeys.SetKey(28, true);
    otherKeys.SetKey(0x1C, true);
    KyMouseInputDeviceData mouse;
    mouse.SetButton(2, true);
    mouse.SetWheel(-1.0f);
    KyMouseInputDeviceData leftMouse;
    leftMouse.SetButton(0, true);
    leftMouse.SetWheel(0.5f);
    KyGamePadInputDeviceData buttons;
    buttons.m_buttons = kPadButtonStart | kPadButtonFaceRight;
    KyGamePadInputDeviceData bottom;
    bottom.m_buttons = kPadButtonFaceBottom;
    KyGamePadInputDeviceData sticks;
    sticks.m_leftX = 0.6f;
    sticks.m_leftY = -0.6f;
    sticks.m_rightY = 0.2f;
    KyGamePadInputDeviceData rightSticks;
    rightSticks.m_rightX = 0.5f;
    rightSticks.m_rightY = -0.7f;
    KyGamePadInputDeviceData backSticks;
    backSticks.m_leftX = -0.9f;
    backSticks.m_rightY = 0.9f;
    const KyInputDeviceData* datas[] = {&keyboard, &otherKeys, &mouse,      &leftMouse,  &buttons,
                                        &bottom,   &sticks,    &rightSticks, &backSticks, nullptr};
    // These are the reference and are deleted by the test; the twins in copies go into an Or.
    const std::vector<KyDigitalBinding*> alone = leaves();
    const std::vector<KyDigitalBinding*> copies = leaves();
    for (size_t n = 0; n < alone.size(); ++n)
    {
        KyOrDigitalBinding combined;
        combined.AddChild(copies[n]);
        for (const KyInputDeviceData* data : datas)
        {
            // Types 0, 1 and 9 reach both buttons of both remaps: mask 0x1F00 picks the alternate
            // for 9, and mask 0x0003 picks it for 0 and 1. With ten data entries and 19 leaves
            // that makes 570 comparisons.
            for (const int32_t controllerType : {0, 1, 9})
            {
                combined.Update(0.0f, data, controllerType);
                alone[n]->Update(0.0f, data, controllerType);
                EXPECT_EQ(combined.IsActive(), alone[n]->IsActive()) << "leaf " << n << " type " << controllerType;
                // The child inside the Or must carry the right level too, as code may ask it
                // through GetChild.
                EXPECT_EQ(copies[n]->IsActive(), alone[n]->IsActive()) << "leaf " << n << " type " << controllerType;
                // Both sides are cleared after each feed, so a difference points at one leaf, one
                // data entry and one type.
                combined.Reset();
                alone[n]->Reset();
            }
        }
        delete alone[n];
    }
}

TEST(KyDigitalBindingTest, AChildAddedAfterTheOrReadDataIsReachedByThatData)
{
    KyKeyboardInputDeviceData keyboard;
    keyboard.SetKey(27, true);
    KyGamePadInputDeviceData pad;
    pad.m_buttons = kPadButtonStart;
    // Each case: the child the Or starts with, the one added after both data
    // were read once (and the Or reset), and the data that must now reach it.
    struct Case
    {
        const char* m_name;
        KyDigitalBinding* m_first;
        KyDigitalBinding* m_added;
        const KyInputDeviceData* m_data;
    };
    const Case cases[] = {
        {"key after a pad button", new KyPadButtonDigitalBinding(kPadButtonBack), new KyKeyDigitalBinding(27), &keyboard},
        {"pad button after a key", new KyKeyDigitalBinding(28), new KyPadButtonDigitalBinding(kPadButtonStart), &pad},
        {"any data after a key", new KyKeyDigitalBinding(28), new AnyDataBinding(), &pad},
    };
    for (const Case& c : cases)
    {
        // Feeding both devices before the second child exists lets the Or learn which data its
        // children read. AddChild has to make it drop that knowledge, or the new child's data
        // would be passed over.
        KyOrDigitalBinding combined;
        combined.AddChild(c.m_first);
        for (const KyInputDeviceData* data : {static_cast<const KyInputDeviceData*>(&keyboard),
                                              static_cast<const KyInputDeviceData*>(&pad)})
            combined.Update(0.0f, data, 0);
        // The first child is chosen so that neither device presses it. Activity later on can then
        // come from the added child alone.
        EXPECT_FALSE(combined.IsActive()) << c.m_name;
        combined.Reset();
        combined.AddChild(c.m_added);
        combined.Update(0.0f, c.m_data, 0);
        EXPECT_TRUE(combined.IsActive()) << c.m_name;
        EXPECT_TRUE(c.m_added->IsActive()) << c.m_name;
        combined.Reset();
        EXPECT_FALSE(c.m_added->IsActive()) << c.m_name;
    }
}

TEST(KyDigitalBindingTest, RemapAnswersTheAlternateOnlyForTheMaskedTypes)
{
    // The mask 0x1F00 covers types 8 to 12. For type 9, (0x1F00 >> 9) & 1 is 1, so the alternate
    // is read. Type -1 has no bit, and shifting by a negative count is undefined in C++, so it
    // must get the primary button without a shift.
    KyPadButtonRemapDigitalBinding remap(0x8000, 0x2000, 0x1F00);
    for (int32_t type = -1; type < 16; ++type)
        EXPECT_EQ(remap.GetButton(type), (type >= 8 && type <= 12) ? 0x2000u : 0x8000u) << type;
}

TEST(KyDigitalBindingTest, DescriptionsByInputTypeAndOrBindingNumbering)
{
    // A dead button does not become active, yet it still has a description, so a prompt can show
    // it.
    KyMouseButtonDigitalBinding dead(1, false);
    KyInputOrigin origin;
    EXPECT_TRUE(dead.DescribeForInputType(kInputTypeKeyboard, &origin));
    EXPECT_EQ(origin.m_kind, 3);
    EXPECT_EQ(origin.m_code, 1);
    // Start from a blank origin, so that the kind of -1 below shows the failed call wrote nothing
    // into it.
    origin = KyInputOrigin();
    EXPECT_FALSE(dead.DescribeForInputType(kInputTypePad, &origin));
    EXPECT_EQ(origin.m_kind, -1);

    // A single binding has one description, at index 0; index 1 must fail, which is how callers
    // find the end.
    KyKeyDigitalBinding key(65);
    EXPECT_TRUE(key.DescribeNthForInputType(kInputTypeAny, 0, &origin));
    EXPECT_FALSE(key.DescribeNthForInputType(kInputTypeAny, 1, &origin));

    KyOrDigitalBinding empty;
    // An Or without children must accept null data and stay inactive.
    empty.Update(0.0f, nullptr, 0);
    EXPECT_FALSE(empty.IsActive());
    origin = KyInputOrigin();
    EXPECT_FALSE(empty.DescribeForInputType(kInputTypeAny, &origin));
    EXPECT_FALSE(empty.DescribeNthForInputType(kInputTypeAny, 0, &origin));

    // A key, a pad button and a Steam action with two origins number 0, 1, 2, 3.
    KyOrDigitalBinding combined;
    combined.AddChild(new KyKeyDigitalBinding(65));
    combined.AddChild(new KyPadButtonDigitalBinding(kPadButtonStart));
    auto* steamBinding = new KySteamControllerDigitalBinding(kPause);
    combined.AddChild(steamBinding);
    KySteamControllerInputDeviceData steam;
    steam.SetDigitalAction(kPause, true, Origin(0, kPadButtonStart), Origin(5, 1234));
    // The Steam action's origins arrive with the data, so this update must run before the
    // descriptions are read.
    combined.Update(0.0f, &steam, kControllerTypeSteam);
    EXPECT_TRUE(combined.IsActive());
    // Expected by index: the key, the pad button, and then the Steam action's two origins. The Or
    // numbers descriptions, not children, so three children fill four places.
    const int32_t kinds[] = {2, 0, 0, 5};
    const intptr_t codes[] = {65, kPadButtonStart, kPadButtonStart, 1234};
    for (uint32_t n = 0; n < 4; ++n)
    {
        origin = KyInputOrigin();
        ASSERT_TRUE(combined.DescribeNthForInputType(kInputTypeAny, n, &origin)) << n;
        EXPECT_EQ(origin.m_kind, kinds[n]) << n;
        EXPECT_EQ(origin.m_code, codes[n]) << n;
    }
    EXPECT_FALSE(combined.DescribeNthForInputType(kInputTypeAny, 4, &origin));
    // For the keyboard only the key answers.
    EXPECT_TRUE(combined.DescribeNthForInputType(kInputTypeKeyboard, 0, &origin));
    EXPECT_EQ(origin.m_code, 65);
    EXPECT_FALSE(combined.DescribeNthForInputType(kInputTypeKeyboard, 1, &origin));

    // Six children at most; a seventh is refused.
    KyOrDigitalBinding full;
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(full.AddChild(new KyKeyDigitalBinding(uint32_t(65 + i))));
    EXPECT_FALSE(full.AddChild(new KyKeyDigitalBinding(90)));
}

TEST(KyInputUtilsTest, InputTypeCompatibility)
{
    struct Case
    {
        int32_t m_device, m_wanted;
        bool m_compatible;
    };
    // Types 0 and 1 form one group and 2 and 3 the other. Either order works within a group, and
    // types of different groups do not suit each other.
    const Case cases[] = {{2, 3, true}, {3, 2, true}, {0, 1, true}, {1, 0, true}, {1, 1, true},
                          {1, 2, false}, {3, 1, false}, {2, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(KyInputUtils::AreInputTypesCompatible(c.m_device, c.m_wanted), c.m_compatible)
            << c.m_device << " " << c.m_wanted;
}

TEST(KyInputUtilsTest, ActionNamesAreCaseInsensitiveAndDistinct)
{
    EXPECT_EQ(KyHash::Compute("menuup"), kMenuUp);
    EXPECT_EQ(KyInputActionNames::kNameCount, 57u);
    // A set drops duplicates, so 57 entries prove that no two names share a hash. Actions are
    // looked up by hash, and a collision would let one action answer for another.
    std::set<uint32_t> hashes;
    for (const char* name : KyInputActionNames::kNames)
        hashes.insert(KyHash::Compute(name));
    EXPECT_EQ(hashes.size(), 57u);
}

// --- Pads ---------------------------------------------------------------------

namespace
{
// Gives the gameplay pad a user with an Xbox One pad and a keyboard, both at rest. The devices are
// declared before the user and the gamepad, so they are destroyed after them.
class GamePadTest : public ::testing::Test
{
protected:
    GamePadTest()
    {
        // The pad goes first in the user's list, and that order can decide which device counts as
        // the last one.
        m_user.AddInputDevice(&m_pad);
        m_user.AddInputDevice(&m_keyboard);
    }
    // The default step of a quarter second is what the hold test counts in.
    void Tick(float dt = 0.25f) { m_gamePad.Update(dt, &m_user, 0.0f); }
    KyInputAction* Action(uint32_t name) { return m_gamePad.FindAction(name); }

    TestPad m_pad{kControllerTypeXboxOne};
    TestKeyboard m_keyboard;
    KyGameUserBase m_user;
    KyDuvevGamePad m_gamePad;
};
}  // namespace

TEST_F(GamePadTest, BothLayoutsBindTheTwelvePlayerActions)
{
    // The order matters: entry i here is the action that button i of each layout below must
    // trigger.
    const uint32_t names[12] = {kMoveUp, kMoveDown, kMoveLeft, kMoveRight, kDodge, kJump,
                                kShoot, kAutoShoot, kGrenade, kReloadGun, kPause, kInteract};
    struct Layout
    {
        int32_t m_layout;
        uint16_t m_buttons[12];
    };
    const Layout layouts[] = {
        {0, {kPadButtonUp, kPadButtonDown, kPadButtonLeft, kPadButtonRight, kPadButtonFaceRight, kPadButtonFaceBottom,
             kPadButtonFaceLeft, kPadButtonLeftBumper, kPadButtonRightTrigger, kPadButtonRightBumper, kPadButtonStart,
             kPadButtonFaceTop}},
        {1, {kPadButtonUp, kPadButtonDown, kPadButtonLeft, kPadButtonRight, kPadButtonFaceRight, kPadButtonLeftBumper,
             kPadButtonRightBumper, kPadButtonFaceBottom, kPadButtonRightTrigger, kPadButtonFaceLeft, kPadButtonStart,
             kPadButtonFaceTop}},
    };
    for (const Layout& layout : layouts)
    {
        // The layouts differ in who gets a button. Jump is on the bottom face in layout 0 and on
        // the left bumper in layout 1, where the bottom face fires AutoShoot.
        m_gamePad.SetLayout(layout.m_layout, nullptr);
        for (int32_t i = 0; i < 12; ++i)
        {
            m_pad.m_state.m_buttons = layout.m_buttons[i];
            Tick();
            // One button is down at a time, so exactly one of the twelve actions may show a press;
            // a button bound twice by mistake would fail here.
            for (int32_t j = 0; j < 12; ++j)
                EXPECT_EQ(Action(names[j])->m_pressed, i == j) << "layout " << layout.m_layout << " button " << i
                                                               << " action " << j;
            // Letting go both tests the release edge and readies the next press, since m_pressed
            // needs an action that was up.
            m_pad.m_state.m_buttons = 0;
            Tick();
            EXPECT_TRUE(Action(names[i])->m_released);
        }
    }
    // Dodge also answers the left trigger, Pause the Escape key.
    m_pad.m_state.m_buttons = kPadButtonLeftTrigger;
    // Layout 1 is still in place from the loop's last pass.
    Tick();
    EXPECT_TRUE(Action(kDodge)->m_pressed);
    m_pad.m_state.m_buttons = 0;
    m_keyboard.m_state.SetKey(27, true);
    Tick();
    EXPECT_TRUE(Action(kPause)->m_pressed);
}

TEST_F(GamePadTest, LayoutValuesOtherThanOneBuildLayoutZero)
{
    // The value 5 is stored as given, but the bindings are those of layout 0, where the bottom
    // face is Jump.
    m_gamePad.SetLayout(5, nullptr);
    EXPECT_EQ(m_gamePad.GetLayout(), 5);
    m_pad.m_state.m_buttons = kPadButtonFaceBottom;
    Tick();
    EXPECT_TRUE(Action(kJump)->m_pressed);
    m_gamePad.SetLayout(1, nullptr);
    // -1 keeps the stored value: after 1 it still reads 1, and after 5 it still reads 5.
    m_gamePad.SetLayout(-1, nullptr);
    EXPECT_EQ(m_gamePad.GetLayout(), 1);
    m_gamePad.SetLayout(5, nullptr);
    m_gamePad.SetLayout(-1, nullptr);
    EXPECT_EQ(m_gamePad.GetLayout(), 5);
    // The button is still held from above, so it has to go up for one tick before a new press can
    // give an edge.
    m_pad.m_state.m_buttons = 0;
    Tick();
    m_pad.m_state.m_buttons = kPadButtonFaceBottom;
    Tick();
    EXPECT_TRUE(Action(kJump)->m_pressed);
}

TEST_F(GamePadTest, DescribeActionFollowsTheLastDeviceWhenItSuitsTheInputType)
{
    // A press is what makes a device the last one, so the description below can name the pad's own
    // controller type.
    m_pad.m_state.m_buttons = kPadButtonFaceBottom;
    Tick();
    EXPECT_EQ(m_gamePad.GetLastDevice(), &m_pad);
    KyInputOrigin origin;
    ASSERT_TRUE(m_gamePad.DescribeAction(kPause, kInputTypePad, &origin));
    EXPECT_EQ(origin.m_controllerType, kControllerTypeXboxOne) << "described for the pad itself";

    m_pad.m_state.m_buttons = 0;
    m_keyboard.m_state.SetKey(27, true);
    Tick();
    EXPECT_EQ(m_gamePad.GetLastDevice(), &m_keyboard);
    EXPECT_EQ(m_gamePad.GetLastDeviceInputType(), kInputTypeKeyboard);

    // The last device is now the keyboard, which does not suit a pad description. The answer then
    // comes from the input type alone, with controller type 0.
    ASSERT_TRUE(m_gamePad.DescribeAction(kPause, kInputTypePad, &origin));
    EXPECT_EQ(origin.m_kind, 0);
    EXPECT_EQ(origin.m_code, kPadButtonStart);
    EXPECT_EQ(origin.m_controllerType, 0) << "the default controller type";
    // Asking for the mouse yields the Escape key, because keyboard and mouse count as one group.
    ASSERT_TRUE(m_gamePad.DescribeAction(kPause, kInputTypeMouse, &origin));
    EXPECT_EQ(origin.m_kind, 2);
    EXPECT_EQ(origin.m_code, 27);
    EXPECT_EQ(m_gamePad.GetLastDeviceControllerType(kInputTypeKeyboard), kControllerTypeInvalid);

    // The gameplay pad does not bind this menu action. The origin still held the Escape key from
    // the call above, so the -1 shows that a failed call clears it.
    EXPECT_FALSE(m_gamePad.DescribeAction(kMenuUp, kInputTypeAny, &origin));
    EXPECT_EQ(origin.m_kind, -1);
}

TEST_F(GamePadTest, AnUnpluggedDeviceReleasesEveryAction)
{
    m_pad.m_state.m_buttons = kPadButtonFaceBottom | kPadButtonFaceLeft;
    Tick();
    EXPECT_TRUE(Action(kJump)->m_down);
    EXPECT_TRUE(Action(kShoot)->m_down);

    // With the keyboard removed and the pad disconnected, no device is left that could feed the
    // bindings. The held actions must still be brought down, with a release edge.
    m_user.RemoveInputDevice(&m_keyboard);
    m_pad.SetConnected(false);
    Tick();
    EXPECT_FALSE(m_gamePad.HadInput());
    EXPECT_FALSE(Action(kJump)->m_down);
    EXPECT_TRUE(Action(kJump)->m_released);
    EXPECT_FALSE(Action(kShoot)->m_down);
    Tick();
    EXPECT_FALSE(Action(kJump)->m_released) << "edges are reported once";
}

TEST_F(GamePadTest, UpdateWithoutAUserReleasesHeldActions)
{
    m_pad.m_state.m_buttons = kPadButtonFaceBottom;
    Tick();
    // A null user is valid input and counts as having no devices: Jump goes up, with its release
    // edge.
    m_gamePad.Update(0.25f, nullptr, 0.0f);
    EXPECT_TRUE(Action(kJump)->m_released);
}

TEST_F(GamePadTest, ADestroyedLastDeviceIsForgotten)
{
    {
        // Lives in the inner block so that its destructor runs while the user and the gamepad
        // still exist.
        TestPad extra(kControllerTypePS4);
        m_user.AddInputDevice(&extra);
        extra.m_state.m_buttons = kPadButtonStart;
        Tick();
        EXPECT_EQ(m_gamePad.GetLastDevice(), &extra);
    }
    // The gamepad keeps a plain pointer to its last device, so the device's end must reach it;
    // otherwise the pointer would dangle. The user's list drops the device as well and is back at
    // two.
    EXPECT_EQ(m_gamePad.GetLastDevice(), nullptr);
    EXPECT_EQ(m_user.GetNumInputDevices(), 2);
    // The fallback picks the user's first device when none has the remembered type... the pad has it.
    Tick();
    EXPECT_EQ(m_gamePad.GetLastDevice(), nullptr);
}

TEST_F(GamePadTest, LeftStickPassesTheDeadZone)
{
    m_pad.m_state.m_leftX = 0.625f;
    Tick();
    // The numbers fit a dead zone of 0.25 with the rest stretched to the full range: (0.625 -
    // 0.25) / 0.75 = 0.5. The 0.2 below lies inside the zone and gives 0.
    EXPECT_FLOAT_EQ(m_gamePad.GetLeftStick().m_x, 0.5f);
    m_pad.m_state.m_leftX = 0.2f;
    Tick();
    EXPECT_FLOAT_EQ(m_gamePad.GetLeftStick().m_x, 0.0f);
}

TEST_F(GamePadTest, InteractHoldCompletesAfterOneSecondOrReportsAShortPress)
{
    m_pad.m_state.m_buttons = kPadButtonFaceTop;
    int completedAt = -1;
    for (int i = 0; i < 8; ++i)
    {
        Tick();
        // Keeps the last tick that reports completion. If the flag stayed set, the result would be
        // 7, so the expected 4 also shows that it is reported once.
        if (m_gamePad.GetInteractHold().m_holdComplete)
            completedAt = i;
    }
    EXPECT_EQ(completedAt, 4) << "pressed on tick 0, four quarter seconds later";
    m_pad.m_state.m_buttons = 0;
    Tick();
    // The hold has already completed, so letting go must not count as a short press as well.
    EXPECT_FALSE(m_gamePad.GetInteractHold().m_shortPress);

    // Two ticks are less than the full second, so this time the release reports a short press.
    m_pad.m_state.m_buttons = kPadButtonFaceTop;
    Tick();
    Tick();
    m_pad.m_state.m_buttons = 0;
    Tick();
    EXPECT_TRUE(m_gamePad.GetInteractHold().m_shortPress);
}

namespace
{
// Runs while an action is open in the builder, so a key added here joins that action's bindings.
// The object pointer is the test's call counter, passed through as void*.
void AddKeyToMoveUp(void* object, KyBindingBuilder& builder)
{
    ++*static_cast<int*>(object);
    if (builder.GetCurrentActionHash() == kMoveUp)
        builder.AddKey('W');
}
}  // namespace

TEST_F(GamePadTest, AHookCompletesEachActionAndItsKeyDescribesTheKeyboard)
{
    int calls = 0;
    KyBindingBuilderHook hook{&calls, &AddKeyToMoveUp};
    m_gamePad.SetLayout(0, &hook);
    // One call for each of the twelve player actions, whether or not the hook adds anything.
    EXPECT_EQ(calls, 12);
    KyInputOrigin origin;
    // Index 0 for the keyboard is already W, so MoveUp has no keyboard input before the one the
    // hook added.
    ASSERT_TRUE(m_gamePad.DescribeActionNth(kMoveUp, kInputTypeKeyboard, 0, &origin));
    EXPECT_EQ(origin.m_kind, 2);
    EXPECT_EQ(origin.m_code, 'W');
    m_keyboard.m_state.SetKey('W', true);
    Tick();
    EXPECT_TRUE(Action(kMoveUp)->m_pressed);
}

namespace
{
// A user with a pad and a keyboard, and a plain pad the test binds.
struct PadAndKeyboardUser
{
    PadAndKeyboardUser()
    {
        // Pad before keyboard: tests in which both devices press in one update rely on this order.
        user.AddInputDevice(&pad);
        user.AddInputDevice(&keyboard);
    }
    TestPad pad{kControllerTypeXboxOne};
    TestKeyboard keyboard;
    KyGameUserBase user;
    KyBaseGamePad gamePad;
};
}  // namespace

// Two actions pressed in one tick from two devices: the binding set last
// decides the last device, wherever the heap put the two bindings.
TEST(KyBaseGamePadTest, TheBindingSetLastLeavesTheLastDeviceWhateverTheirAddresses)
{
    for (const bool higherFirst : {true, false})
    {
        PadAndKeyboardUser rig;
        TestPad& pad = rig.pad;
        TestKeyboard& keyboard = rig.keyboard;
        KyBaseGamePad& gamePad = rig.gamePad;
        KyInputAction jump;
        KyInputAction pause;
        KyDigitalBinding* button = new KyPadButtonDigitalBinding(kPadButtonFaceBottom);
        KyDigitalBinding* key = new KyKeyDigitalBinding(27);
        // The key's binding is set second: first the one at the higher (or
        // lower) address, so that one of the two passes goes against address order.
        const bool keyIsLower = key < button;
        if (keyIsLower == higherFirst)
        {
            gamePad.SetBinding(&jump, button);
            gamePad.SetBinding(&pause, key);
        }
        else
        {
            // Swap roles: the pad's binding is the lower one, so it goes second.
            gamePad.SetBinding(&pause, key);
            gamePad.SetBinding(&jump, button);
        }
        // The device of the binding set second is expected: the keyboard in the first branch, the
        // pad in the other.
        KyInputDevice* const expected = (keyIsLower == higherFirst) ? static_cast<KyInputDevice*>(&keyboard)
                                                                     : static_cast<KyInputDevice*>(&pad);
        // Both presses must fall in the same update; in separate updates the later press would
        // settle the question by itself.
        pad.m_state.m_buttons = kPadButtonFaceBottom;
        keyboard.m_state.SetKey(27, true);
        gamePad.Update(0.25f, &rig.user, 0.0f);
        ASSERT_TRUE(jump.m_pressed);
        ASSERT_TRUE(pause.m_pressed);
        EXPECT_EQ(gamePad.GetLastDevice(), expected) << (higherFirst ? "higher" : "lower") << " address set first";
    }
}

// The pad passes a device's data only to the bindings with a child that
// reads it, and to those children only: a child added to a binding after the
// pad met the device (to one the device reached or to one it did not), and a
// binding set after that (its children added before), are reached all the same.
TEST(KyBaseGamePadTest, BindingsAndChildrenAddedAfterAnUpdateAreReachedByTheDevicesMetBefore)
{
    PadAndKeyboardUser rig;
    KyBaseGamePad& gamePad = rig.gamePad;
    KyInputAction pause;
    KyInputAction jump;
    KyInputAction interact;
    auto* keyOnly = new KyOrDigitalBinding();
    keyOnly->AddChild(new KyKeyDigitalBinding(27));
    auto* padOnly = new KyOrDigitalBinding();
    padOnly->AddChild(new KyPadButtonDigitalBinding(kPadButtonFaceBottom));
    // Gets its child now but is not set on the pad until the pad has met both devices.
    auto* later = new KyOrDigitalBinding();
    later->AddChild(new KyPadButtonDigitalBinding(kPadButtonFaceTop));
    gamePad.SetBinding(&pause, keyOnly);
    gamePad.SetBinding(&jump, padOnly);
    auto update = [&](uint16_t buttons, bool key) {
        rig.pad.m_state.m_buttons = buttons;
        rig.keyboard.m_state.SetKey(27, key);
        gamePad.Update(0.25f, &rig.user, 0.0f);
    };

    // The top face is pressed as well, though no binding reads it yet.
    update(kPadButtonFaceBottom | kPadButtonFaceTop, true);
    EXPECT_TRUE(pause.m_down);
    EXPECT_TRUE(jump.m_down);
    update(kPadButtonFaceBottom, false);
    EXPECT_FALSE(pause.m_down);
    EXPECT_TRUE(jump.m_down);

    // The key's binding now reads the pad too.
    keyOnly->AddChild(new KyPadButtonDigitalBinding(kPadButtonFaceBottom));
    // The devices are the same as in the update before, so the new child alone explains that Pause
    // is now down.
    update(kPadButtonFaceBottom, false);
    EXPECT_TRUE(pause.m_down);
    EXPECT_EQ(keyOnly->GetLastDevice(), &rig.pad);

    // The pad's binding gets a second pad button.
    padOnly->AddChild(new KyPadButtonDigitalBinding(kPadButtonFaceLeft));
    // The bottom face is up now, so Jump can come only from its new child, and Pause lets go.
    update(kPadButtonFaceLeft, false);
    EXPECT_TRUE(jump.m_down);
    EXPECT_FALSE(pause.m_down);

    // A binding built before the pad met its devices, set after.
    gamePad.SetBinding(&interact, later);
    // This binding had its child before the pad's first update; setting it has to be enough for
    // the pad to start feeding it.
    update(kPadButtonFaceTop, false);
    EXPECT_TRUE(interact.m_down);
    EXPECT_FALSE(pause.m_down);
    EXPECT_FALSE(jump.m_down);
    // The key still reaches the binding that has gained a pad button, and that binding's last
    // device changes back to the keyboard.
    update(0, true);
    EXPECT_FALSE(interact.m_down);
    EXPECT_TRUE(pause.m_down);
    EXPECT_EQ(keyOnly->GetLastDevice(), &rig.keyboard);
}

TEST(KyBaseGamePadTest, BindingsClearedAndSetAgainAreReachedAsTheNewOnesStand)
{
    // The new bindings are built before the old ones go (no child is added
    // after the clearing) and are as many: only the clearing tells the pad.
    PadAndKeyboardUser rig;
    KyBaseGamePad& gamePad = rig.gamePad;
    KyInputAction jump;
    auto* padAndKey = new KyOrDigitalBinding();
    padAndKey->AddChild(new KyKeyDigitalBinding(27));
    padAndKey->AddChild(new KyPadButtonDigitalBinding(kPadButtonFaceBottom));
    auto* keyOnly = new KyOrDigitalBinding();
    keyOnly->AddChild(new KyKeyDigitalBinding(28));
    auto* plain = new KyKeyDigitalBinding(28);
    gamePad.SetBinding(&jump, padAndKey);
    auto update = [&](uint16_t buttons, uint8_t key) {
        rig.pad.m_state.m_buttons = buttons;
        rig.keyboard.m_state.SetKey(27, key == 27);
        rig.keyboard.m_state.SetKey(28, key == 28);
        gamePad.Update(0.25f, &rig.user, 0.0f);
    };
    update(kPadButtonFaceBottom, 0);
    EXPECT_TRUE(jump.m_down);

    gamePad.ClearBindings();
    gamePad.SetBinding(&jump, keyOnly);
    // The button is still held from the update before. If the pad kept what it knew of the old
    // bindings, Jump would stay down.
    update(kPadButtonFaceBottom, 0);
    EXPECT_FALSE(jump.m_down) << "the pad's button is no longer bound";
    update(0, 28);
    EXPECT_TRUE(jump.m_down);

    // A plain binding in the Or's place.
    gamePad.ClearBindings();
    gamePad.SetBinding(&jump, plain);
    // One update with nothing pressed first, so that the press after it is read by the new binding
    // and is not left over from the old one.
    update(0, 0);
    EXPECT_FALSE(jump.m_down);
    update(0, 28);
    EXPECT_TRUE(jump.m_down);
}

namespace
{
// An Or of a class of its own, with nothing of its own: the pad drives it
// through its virtual update, so it reads its children itself.
class SelfReadingOrBinding : public KyOrDigitalBinding
{
};

// One binding's children, by kind: 0 key 27, 1 key 28, 2 live mouse button
// 0, 3 wheel down, 4 pad face bottom, 5 remapped face right (face bottom on
// the masked types), 6 left stick right, 7 left stick up, 8 a child of any
// data, 9 a derived pad button (face top).
KyDigitalBinding* MakePadChild(int32_t kind)
{
    switch (kind)
    {
    case 0: return new KyKeyDigitalBinding(27);
    case 1: return new KyKeyDigitalBinding(28);
    case 2: return new KyMouseButtonDigitalBinding(0, true);
    case 3: return new KyMouseWheelDigitalBinding(-1);
    case 4: return new KyPadButtonDigitalBinding(kPadButtonFaceBottom);
    // The mask 0x0200 has just bit 9 set, and the test below uses a pad of type 9, so there this
    // child reads the bottom face and not the right one.
    case 5: return new KyPadButtonRemapDigitalBinding(kPadButtonFaceRight, kPadButtonFaceBottom, 0x0200);
    case 6: return new KyPadStickDigitalBinding(0, 0, 1);
    case 7: return new KyPadStickDigitalBinding(0, 1, -1);
    case 8: return new AnyDataBinding();
    default: return new TopFaceButtonBinding();
    }
}
}  // namespace

// A pad holding Or bindings of leaves of one device, of several devices, with
// children of their own classes, and bindings of other classes, beside a pad
// whose bindings (the same children) each read their children themselves:
// over a run of presses on a pad, a keyboard and a mouse, every action, every
// binding's level and last device, every child's level and the pad's last
// device agree.
TEST(KyBaseGamePadTest, APadAnswersAsItsBindingsReadingTheirChildrenThemselves)
{
    // Each inner list is one Or binding, with its children in order. The lists mix children of one
    // device and of several, and the last holds six, the most an Or takes.
    const std::vector<std::vector<int32_t>> bindings = {
        {0},       {4, 5},    {6, 7},    {0, 4, 2}, {1, 3, 6}, {2},    {5, 0},
        {8, 4},    {9, 1},    {4, 9, 7}, {3},       {7, 6, 5}, {8},    {1, 0, 4, 5, 6, 2},
    };
    TestPad pad{9};
    TestKeyboard keyboard;
    TestMouse mouse;
    KyGameUserBase user;
    user.AddInputDevice(&pad);
    user.AddInputDevice(&keyboard);
    user.AddInputDevice(&mouse);
    // Both pads get the same devices and equal children. The first uses the plain Or, the second a
    // derived class, and the second serves as the reference.
    KyBaseGamePad pads[2];
    // The pads keep the address of each action, so the actions are held by pointer and do not move
    // when the vector grows.
    std::vector<std::unique_ptr<KyInputAction>> actions[2];
    std::vector<KyOrDigitalBinding*> ors[2];
    for (int32_t p = 0; p < 2; ++p)
    {
        for (const std::vector<int32_t>& kinds : bindings)
        {
            KyOrDigitalBinding* binding = p == 0 ? new KyOrDigitalBinding() : new SelfReadingOrBinding();
            for (int32_t kind : kinds)
                binding->AddChild(MakePadChild(kind));
            actions[p].push_back(std::make_unique<KyInputAction>());
            pads[p].SetBinding(actions[p].back().get(), binding);
            ors[p].push_back(binding);
        }
    }
    KyInputDevice* const devices[] = {nullptr, &pad, &keyboard, &mouse};
    // Turns a device into a small number so that a mismatch prints readably: 0 is none, and -1 is
    // a device outside the list.
    auto deviceIndex = [&](const KyInputDevice* device) {
        for (int32_t d = 0; d < 4; ++d)
            if (devices[d] == device)
                return d;
        return -1;
    };
    // Each step: pad buttons, left stick x and y, keys 27 and 28, mouse button 0, wheel.
    struct Step
    {
        uint16_t m_buttons;
        float m_x, m_y;
        bool m_key27, m_key28, m_mouse;
        float m_wheel;
    };
    // The run mixes new presses, inputs held across two steps, releases and values right at the
    // stick threshold. Neighbouring steps matter as much as single ones, because edges depend on
    // the step before.
    const Step steps[] = {
        {0, 0.0f, 0.0f, false, false, false, 0.0f},
        {kPadButtonFaceBottom, 0.0f, 0.0f, false, false, false, 0.0f},
        {kPadButtonFaceBottom | kPadButtonFaceTop, 0.7f, 0.0f, true, false, false, 0.0f},
        {0, 0.0f, -0.8f, false, true, false, -1.0f},
        {kPadButtonFaceRight, 0.0f, 0.0f, false, false, true, 0.0f},
        {0, 0.0f, 0.0f, false, false, false, 0.0f},
        {kPadButtonFaceTop, -0.9f, 0.9f, true, true, true, 1.0f},
        {kPadButtonFaceBottom | kPadButtonFaceRight, 0.5f, -0.5f, false, false, false, -0.5f},
        {0, 0.0f, 0.0f, true, false, false, 0.0f},
    };
    // The second round meets the same inputs again, now with whatever the pads have kept from the
    // first.
    for (int32_t round = 0; round < 2; ++round)
    {
        for (size_t n = 0; n < std::size(steps); ++n)
        {
            const Step& step = steps[n];
            pad.m_state.m_buttons = step.m_buttons;
            pad.m_state.m_leftX = step.m_x;
            pad.m_state.m_leftY = step.m_y;
            keyboard.m_state.SetKey(27, step.m_key27);
            keyboard.m_state.SetKey(28, step.m_key28);
            mouse.m_state.SetButton(0, step.m_mouse);
            mouse.m_state.SetWheel(step.m_wheel);
            // Both pads read the same data before anything is compared, so a difference can come
            // only from how the bindings were read.
            for (KyBaseGamePad& each : pads)
                each.Update(0.25f, &user, 0.0f);
            EXPECT_EQ(deviceIndex(pads[0].GetLastDevice()), deviceIndex(pads[1].GetLastDevice())) << n;
            for (size_t b = 0; b < bindings.size(); ++b)
            {
                EXPECT_EQ(actions[0][b]->m_down, actions[1][b]->m_down) << "step " << n << " binding " << b;
                EXPECT_EQ(actions[0][b]->m_pressed, actions[1][b]->m_pressed) << "step " << n << " binding " << b;
                EXPECT_EQ(ors[0][b]->IsActive(), ors[1][b]->IsActive()) << "step " << n << " binding " << b;
                EXPECT_EQ(deviceIndex(ors[0][b]->GetLastDevice()), deviceIndex(ors[1][b]->GetLastDevice()))
                    << "step " << n << " binding " << b;
                // The children are compared one by one, since a right answer from the whole Or
                // could hide a wrong level in a child.
                for (int32_t c = 0; ors[0][b]->GetChild(c) != nullptr; ++c)
                    EXPECT_EQ(ors[0][b]->GetChild(c)->IsActive(), ors[1][b]->GetChild(c)->IsActive())
                        << "step " << n << " binding " << b << " child " << c;
            }
        }
    }
}

namespace
{
// Active only while every child is: a binding class of its own, which the
// pad asks through its own operations.
class EveryChildBinding : public KyOrDigitalBinding
{
public:
    bool IsActive() const override
    {
        for (int32_t i = 0; GetChild(i) != nullptr; ++i)
        {
            if (!GetChild(i)->IsActive())
                return false;
        }
        // Without children the loop finds nothing inactive, so this line makes an empty binding
        // inactive instead of active.
        return GetChild(0) != nullptr;
    }
};
}  // namespace

// The same press from a pad and a keyboard on an Or and on a binding class of
// the pad's user: the pad's actions, the binding's device and the pad's last
// device follow what each binding answers.
TEST(KyBaseGamePadTest, ABindingOfAClassOfItsOwnAnswersForItsAction)
{
    struct Case
    {
        const char* m_name;
        bool m_everyChild;
        bool m_padDown, m_keyDown;
        bool m_pressed;
        int32_t m_lastDevice;  // 0 none, 1 the pad, 2 the keyboard
    };
    // In the Or case with both pressed, the pad comes first and activates the binding, so it stays
    // the last device. With every child required, the pad leaves the binding inactive and the
    // keyboard completes it, so the keyboard is the last device.
    const Case cases[] = {
        {"or, pad only", false, true, false, true, 1},
        {"or, key only", false, false, true, true, 2},
        {"or, both: the first device in the user's list", false, true, true, true, 1},
        {"every child, pad only", true, true, false, false, 0},
        {"every child, key only", true, false, true, false, 0},
        {"every child, both: the device that completed it", true, true, true, true, 2},
    };
    for (const Case& c : cases)
    {
        PadAndKeyboardUser rig;
        TestPad& pad = rig.pad;
        TestKeyboard& keyboard = rig.keyboard;
        KyBaseGamePad& gamePad = rig.gamePad;
        KyInputAction jump;
        // The pad sees both kinds through the base class, so the derived answer reaches it only
        // through the virtual IsActive.
        KyOrDigitalBinding* binding = c.m_everyChild ? new EveryChildBinding() : new KyOrDigitalBinding();
        binding->AddChild(new KyPadButtonDigitalBinding(kPadButtonFaceBottom));
        binding->AddChild(new KyKeyDigitalBinding(27));
        gamePad.SetBinding(&jump, binding);
        pad.m_state.m_buttons = c.m_padDown ? kPadButtonFaceBottom : 0;
        keyboard.m_state.SetKey(27, c.m_keyDown);
        gamePad.Update(0.25f, &rig.user, 0.0f);
        EXPECT_EQ(jump.m_pressed, c.m_pressed) << c.m_name;
        EXPECT_EQ(binding->IsActive(), c.m_pressed) << c.m_name;
        KyInputDevice* const devices[] = {nullptr, &pad, &keyboard};
        EXPECT_EQ(gamePad.GetLastDevice(), devices[c.m_lastDevice]) << c.m_name;
        // The binding's own last device is compared just for the cases that activate it.
        if (c.m_pressed)
        {
            EXPECT_EQ(binding->GetLastDevice(), devices[c.m_lastDevice]) << c.m_name;
        }
        // Released on both: the next update lets go.
        pad.m_state.m_buttons = 0;
        keyboard.m_state.SetKey(27, false);
        gamePad.Update(0.25f, &rig.user, 0.0f);
        EXPECT_FALSE(jump.m_down) << c.m_name;
        // A release edge needs an earlier press, so cases that did not activate must not report
        // one.
        EXPECT_EQ(jump.m_released, c.m_pressed) << c.m_name;
    }
}

TEST(KyBindingBuilderTest, ExtraBindingsAndSecondRegistrationsAreDropped)
{
    KyDuvevGamePad pad;
    KyInputAction first;
    KyInputAction second;
    {
        KyBindingBuilder builder(&pad);
        builder.AddKey(1);  // no open action: deleted
        builder.BeginAction(&first, KyHash::Compute("Extra"));
        // Eight keys for six places: 1 to 6 are kept, and 7 and 8 are dropped. Index 5 below
        // therefore has code 6, and index 6 does not exist.
        for (uint32_t key = 1; key <= 8; ++key)
            builder.AddKey(key);
        // The name is already taken by the first action, so lookups keep finding that one. The
        // second action still gets its name hash.
        builder.BeginAction(&second, KyHash::Compute("Extra"));
        builder.AddKey(9);
        builder.Finish();
    }
    EXPECT_EQ(pad.FindAction(KyHash::Compute("Extra")), &first);
    KyInputOrigin origin;
    EXPECT_TRUE(pad.DescribeActionNth(KyHash::Compute("Extra"), kInputTypeKeyboard, 5, &origin));
    EXPECT_EQ(origin.m_code, 6);
    EXPECT_FALSE(pad.DescribeActionNth(KyHash::Compute("Extra"), kInputTypeKeyboard, 6, &origin));
    EXPECT_EQ(second.m_nameHash, KyHash::Compute("Extra"));
}

// The shared pad's last device is only ever one that no present user holds
// (a held one is forgotten at once and never reported), while the device of
// the last press is kept whoever holds it, until it is gone.
TEST(KyMenuGamePadTest, ThePressingDeviceIsKeptEvenWhenAUserHoldsIt)
{
    KyGameUserManagerBase users;
    users.CreateUsers(1, [](bool) -> KyGameUserBase* { return new KyGameUserBase(); });
    KyMenuGamePad menu(&users);
    // Made with new so that the test can destroy it halfway, while the menu pad still remembers
    // it.
    auto* held = new TestPad();
    TestPad free;
    users.GetLocalUser(0)->AddInputDevice(held);
    KyInputDevice* devices[] = {held, &free};
    int reported = 0;
    // Counts the listener calls through the pointer given to Add.
    auto count = [](void* self, KyInputDevice*, KyMenuGamePad*) { ++*static_cast<int*>(self); };
    menu.GetEventListeners().Add(count, &reported);
    // One update with the button down and one with it up. What the checks read afterwards has
    // therefore survived an update without a press.
    auto press = [&](TestPad* pad) {
        pad->m_state.m_buttons = kPadButtonFaceBottom;
        menu.UpdateFromDevices(0.05f, devices, 2);
        EXPECT_TRUE(menu.GetAction(KyMenuGamePad::kSelect).m_pressed);
        pad->m_state.m_buttons = 0;
        menu.UpdateFromDevices(0.05f, devices, 2);
    };

    press(held);
    EXPECT_EQ(menu.GetLastDevice(), nullptr) << "a held device is no menu device";
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(menu.GetLastPressDevice(), held) << "kept after the release";

    press(&free);
    EXPECT_EQ(menu.GetLastDevice(), &free);
    // The number of reports per press is not fixed by this test; at least one is required.
    EXPECT_GT(reported, 0) << "a free device is reported";
    EXPECT_EQ(menu.GetLastPressDevice(), &free);

    press(held);
    EXPECT_EQ(menu.GetLastPressDevice(), held) << "a later press on a held device replaces the free one";
    EXPECT_EQ(menu.GetLastDevice(), nullptr);
    // The user lets go of the device before it is deleted. The menu pad is told nothing by the
    // test and has to notice the deletion through the device itself.
    users.GetLocalUser(0)->RemoveInputDevice(held);
    delete held;
    EXPECT_EQ(menu.GetLastPressDevice(), nullptr) << "a destroyed device is let go";
    users.ReleaseUsers();
}

TEST(KyMenuGamePadTest, ConfirmSwapsOnNxPadsAndCursorRepeats)
{
    KyMenuGamePad menu;
    TestPad nx(kControllerTypeNxFull);
    TestKeyboard keyboard;
    KyInputDevice* devices[] = {&nx, &keyboard};
    // On this controller type the right face confirms and must not also count as Back, which is
    // what it does on the Xbox One pad further below.
    nx.m_state.m_buttons = kPadButtonFaceRight;
    menu.UpdateFromDevices(0.1f, devices, 2);
    EXPECT_TRUE(menu.GetAction(KyMenuGamePad::kSelect).m_pressed);
    EXPECT_FALSE(menu.GetAction(KyMenuGamePad::kBack).m_pressed);
    EXPECT_FALSE(menu.GetMouseMoveSelectsDevice());

    nx.m_state.m_buttons = 0;
    keyboard.m_state.SetKey(0x28, true);
    int activations = 0;
    // Eight updates of 0.0625 are half a second of holding Down. That must be long enough for the
    // press itself and at least one repeat.
    for (int i = 0; i < 8; ++i)
    {
        menu.UpdateFromDevices(0.0625f, devices, 2);
        activations += menu.GetRepeat(KyMenuGamePad::kRepeatDown).IsActivated() ? 1 : 0;
    }
    EXPECT_GE(activations, 2) << "the press and at least one repeat";
}

// --- Names --------------------------------------------------------------------

namespace
{
class SteamInputStub : public IPlatformSteamInput
{
public:
    SteamInputStub() { PlatformSteamInput::Set(this); }
    ~SteamInputStub() override { PlatformSteamInput::Set(nullptr); }
    bool Init() override { return true; }
    void Shutdown() override {}
    void RunFrame() override {}
    int32_t GetConnectedControllers(uint64_t*) override { return 0; }
    uint64_t GetActionSetHandle(const char*) override { return 1; }
    void ActivateActionSet(uint64_t, uint64_t) override {}
    uint64_t GetCurrentActionSet(uint64_t) override { return 1; }
    // Digital and analog handles come from one counter that starts at 11, so no two lookups get
    // the same handle.
    uint64_t GetDigitalActionHandle(const char*) override { return ++m_next; }
    bool GetDigitalActionData(uint64_t, uint64_t) override { return false; }
    int32_t GetDigitalActionOrigins(uint64_t, uint64_t, uint64_t, int32_t*) override { return 0; }
    uint64_t GetAnalogActionHandle(const char*) override { return ++m_next; }
    void GetAnalogActionData(uint64_t, uint64_t, float& x, float& y) override { x = y = 0.0f; }
    const char* GetGlyphPNGForActionOrigin(int32_t, int32_t, uint32_t) override { return ""; }
    int32_t GetInputTypeForHandle(uint64_t) override { return 0; }
    void TriggerVibrationExtended(uint64_t, uint16_t, uint16_t, uint16_t, uint16_t) override {}
    void SetLEDColor(uint64_t, uint8_t, uint8_t, uint8_t, uint32_t) override {}
    bool ShowBindingPanel(uint64_t) override { return false; }
    uint64_t m_next = 10;
};

// Knows two texts and returns any other key unchanged. That is why the space bar is expected under
// its key, "ksiSpaceKey", below.
const char* EnglishText(const char* key)
{
    if (std::string(key) == "ksiNumberPadPrefix")
        return "Num";
    if (std::string(key) == "ksiEnterKey")
        return "Enter";
    return key;
}
}  // namespace

TEST(KyInputNamesTest, SteamSchemaHasOneSetOfTwentyEightActions)
{
    SteamInputStub steam;
    PlatformSteamControllerSchema schema;
    KyInputUtils::BuildSteamInputSchema(schema);
    EXPECT_EQ(schema.GetActionSets().size(), 1u);
    // The 27 digital actions and the single analog one make up the 28 of the test's name.
    EXPECT_EQ(schema.GetDigitalActions().size(), 27u);
    EXPECT_EQ(schema.GetAnalogActions().size(), 1u);
    EXPECT_EQ(schema.GetAnalogActions().count(KyHash::Compute("MenuRightAnalog")), 1u);
    EXPECT_EQ(schema.GetDigitalActions().count(kMenuRPadUp), 1u);
}

TEST(KyInputNamesTest, KeyNamesUseTheDictionaryOfTheMoment)
{
    // The fakes are in place before the device manager is first asked for, and as locals they
    // outlive the teardown at the end of the test.
    FakePadBackend pads;
    FakeHidBackend hid;
    PlatformXInput::Reset();
    KyInputUtils::SetTextLookup(&EnglishText);
    KyInputUtils::SetupKeyNames();
    PlatformInputDeviceManager* manager = PlatformInputDeviceManager::GetInstance();
    // Keypad names join the translated prefix and the key with a space: "Num" and "Enter" give
    // "Num Enter". Codes 0x60 to 0x69 are the keypad digits 0 to 9.
    EXPECT_STREQ(manager->GetKeyName(0x6C).CStr(), "Num Enter");
    EXPECT_STREQ(manager->GetKeyName(0x60).CStr(), "Num 0");
    EXPECT_STREQ(manager->GetKeyName(0x69).CStr(), "Num 9");
    EXPECT_STREQ(manager->GetKeyName(0x6F).CStr(), "Num /");
    EXPECT_STREQ(manager->GetKeyName(0x31).CStr(), "1");
    EXPECT_STREQ(manager->GetKeyName(0x5A).CStr(), "Z");
    EXPECT_STREQ(manager->GetKeyName(0xDC).CStr(), "\\");
    EXPECT_STREQ(manager->GetKeyName(0x20).CStr(), "ksiSpaceKey");
    // The lookup and the instances outlast a single test, so they are cleared here for the tests
    // that follow.
    KyInputUtils::SetTextLookup(nullptr);
    PlatformInputDeviceManager::DestroyInstance();
    PlatformDirectInput::DestroyInstance();
    PlatformXInput::Reset();
}

namespace
{
// One update of a fresh menu pad past its start-up gate, then one with the inputs set.
struct MenuPadRig
{
    MenuPadRig()
    {
        devices[0] = &pad;
        devices[1] = &keyboard;
        devices[2] = &mouse;
        // This update runs with nothing pressed. Inputs that a test sets afterwards are then new
        // presses for a pad that is past its start.
        menu.UpdateFromDevices(0.2f, devices, 3);
    }
    // Hold and repeat actions keep their level in m_held and plain ones in m_down, so the action's
    // class decides which to read. A name without an action counts as not down.
    bool Down(const char* name) const
    {
        const KyInputAction* action = menu.FindAction(KyHash::Compute(name));
        if (const KyInputActionHold* hold = dynamic_cast<const KyInputActionHold*>(action))
            return hold->m_held;
        if (const KyInputActionRepeat* repeat = dynamic_cast<const KyInputActionRepeat*>(action))
            return repeat->m_held;
        return action != nullptr && action->m_down;
    }
    KyMenuGamePad menu;
    TestPad pad{kControllerTypeXboxOne};
    TestKeyboard keyboard;
    TestMouse mouse;
    KyInputDevice* devices[3] = {};
};
}  // namespace

TEST(KyMenuGamePadTest, EveryMenuNameIsAnActionOfItsKind)
{
    KyMenuGamePad menu;
    int32_t count = 0;
    for (const char* name : kNames)
    {
        const std::string text = name;
        // rfind with position 0 tests for a prefix. Names of the gameplay pad are skipped, and so
        // is the right stick, which is no action.
        if (text.rfind("Menu", 0) != 0 || text == "MenuRightAnalog")
            continue;
        ++count;
        KyInputAction* action = menu.FindAction(KyHash::Compute(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->m_nameHash, KyHash::Compute(name)) << name;
        // The prefix tells the class: MenuRepeatLeft must be a repeat action, MenuHoldSelect a
        // hold action, and MenuUp neither.
        const bool repeat = text.rfind("MenuRepeat", 0) == 0;
        const bool hold = text.rfind("MenuHold", 0) == 0;
        EXPECT_EQ(dynamic_cast<KyInputActionRepeat*>(action) != nullptr, repeat) << name;
        EXPECT_EQ(dynamic_cast<KyInputActionHold*>(action) != nullptr, hold) << name;
    }
    // The names found must add up to the pad's own three counts, so an action added to the pad
    // without a name fails here.
    EXPECT_EQ(count, int32_t(KyMenuGamePad::kPlainCount) + int32_t(KyMenuGamePad::kRepeatCount) + int32_t(KyMenuGamePad::kHoldCount));
    EXPECT_EQ(menu.FindAction(KyHash::Compute("MenuRightAnalog")), nullptr) << "the right stick, not an action";
}

TEST(KyMenuGamePadTest, KeysButtonsAndMouseReachTheirActions)
{
    struct Case
    {
        const char* m_input;
        // Zero means no key in this case, and -1 in the next field means no mouse button, because
        // 0 is the left button.
        uint32_t m_key;
        int32_t m_mouseButton;
        uint32_t m_padButtons;
        std::set<std::string> m_down;
    };
    // Only the listed actions (of those checked below) may be down.
    const Case cases[] = {
        {"T", 0x54, -1, 0, {"MenuTextChat"}},
        {"V", 0x56, -1, 0, {"MenuPushToTalk"}},
        {"F3", 0x72, -1, 0, {"MenuJoinGame"}},
        {"Tab", 0x09, -1, 0, {"MenuNextWidget"}},
        {"Delete", 0x2E, -1, 0, {"MenuDelete"}},
        {"F2", 0x71, -1, 0, {"MenuRename"}},
        {"F1", 0x70, -1, 0, {"MenuFeedback"}},
        {"P", 0x50, -1, 0, {"MenuPlayerSetup"}},
        {"Q", 0x51, -1, 0, {"MenuLeftTrigger", "MenuRepeatLeftTrigger"}},
        {"Page Down", 0x22, -1, 0, {"MenuRightTrigger", "MenuRepeatRightTrigger"}},
        {"Z", 0x5A, -1, 0, {"MenuLeftBumper"}},
        {"Home", 0x24, -1, 0, {"MenuHoldLeftBumper"}},
        {"X", 0x58, -1, 0, {"MenuRPadLeft", "MenuHoldRPadLeft"}},
        {"Space", 0x20, -1, 0, {"MenuRPadUp", "MenuHoldRPadUp"}},
        {"Enter", 0x0D, -1, 0, {"MenuSelect", "MenuDismissDialog", "MenuHoldSelect"}},
        {"Escape", 0x1B, -1, 0, {"MenuBack", "MenuStart", "MenuRPadRight", "MenuHoldBack"}},
        {"Up arrow", 0x26, -1, 0, {"MenuUp", "MenuRepeatUp"}},
        {"left click", 0, 0, 0, {"MenuLeftMouseButton", "MenuDismissDialog", "MenuHoldLeftMouseButton"}},
        {"middle click", 0, 1, 0, {"MenuMiddleMouseButton"}},
        {"right click", 0, 2, 0, {"MenuBack", "MenuRPadRight", "MenuHoldBack"}},
        {"view", 0, -1, kPadButtonBack, {"MenuView"}},
        {"start", 0, -1, kPadButtonStart, {"MenuStart", "MenuRename"}},
        {"bottom face", 0, -1, kPadButtonFaceBottom, {"MenuSelect", "MenuDismissDialog", "MenuHoldSelect"}},
        {"right face", 0, -1, kPadButtonFaceRight, {"MenuBack", "MenuRPadRight", "MenuPlayerSetup", "MenuHoldBack"}},
        {"left face", 0, -1, kPadButtonFaceLeft, {"MenuRPadLeft", "MenuDelete", "MenuHoldRPadLeft"}},
        {"right bumper", 0, -1, kPadButtonRightBumper, {"MenuRightBumper", "MenuHoldRightBumper"}},
    };
    // Each case is checked against this whole list, so an input that reaches one action too many
    // fails just as one that reaches too few.
    const char* checked[] = {"MenuTextChat", "MenuPushToTalk", "MenuJoinGame", "MenuNextWidget", "MenuDelete",
                             "MenuRename", "MenuPlayerSetup", "MenuLeftTrigger", "MenuRepeatLeftTrigger",
                             "MenuRightTrigger", "MenuRepeatRightTrigger", "MenuLeftBumper", "MenuRightBumper",
                             "MenuHoldLeftBumper", "MenuHoldRightBumper", "MenuRPadLeft", "MenuHoldRPadLeft",
                             "MenuRPadUp", "MenuHoldRPadUp", "MenuSelect", "MenuDismissDialog", "MenuHoldSelect",
                             "MenuBack", "MenuStart", "MenuRPadRight", "MenuHoldBack", "MenuUp", "MenuRepeatUp",
                             "MenuLeftMouseButton", "MenuHoldLeftMouseButton", "MenuMiddleMouseButton", "MenuView",
                             "MenuFeedback"};
    for (const Case& c : cases)
    {
        // A new rig for each case, so that no input stays held from the case before.
        MenuPadRig rig;
        if (c.m_key != 0)
            rig.keyboard.m_state.SetKey(c.m_key, true);
        if (c.m_mouseButton >= 0)
            rig.mouse.m_state.SetButton(c.m_mouseButton, true);
        rig.pad.m_state.m_buttons = uint16_t(c.m_padButtons);
        rig.menu.UpdateFromDevices(0.016f, rig.devices, 3);
        for (const char* name : checked)
            EXPECT_EQ(rig.Down(name), c.m_down.count(name) == 1) << c.m_input << " -> " << name;
    }
}

TEST(KyMenuGamePadTest, AReplacementHookDropsTheOwnChatAndArrowKeys)
{
    MenuPadRig rig;
    // A hook that adds nothing: T, V and the arrows go; the pad's own keys stay.
    const KyBindingBuilderHook none{&rig, [](void*, KyBindingBuilder&) {}};
    // Given a hook, the menu pad leaves out its own chat and arrow keys and expects the hook to
    // supply them. Enter is not among those keys and still selects.
    rig.menu.BindDefaults(&none);
    rig.keyboard.m_state.SetKey(0x54, true);
    rig.keyboard.m_state.SetKey(0x26, true);
    rig.keyboard.m_state.SetKey(0x0D, true);
    rig.menu.UpdateFromDevices(0.016f, rig.devices, 3);
    EXPECT_FALSE(rig.Down("MenuTextChat"));
    EXPECT_FALSE(rig.Down("MenuUp"));
    EXPECT_TRUE(rig.Down("MenuSelect"));

    // Null brings the pad's own keys back. The keys are still held, so one update is enough to
    // show them down again.
    rig.menu.BindDefaults(nullptr);
    rig.menu.UpdateFromDevices(0.016f, rig.devices, 3);
    EXPECT_TRUE(rig.Down("MenuTextChat"));
    EXPECT_TRUE(rig.Down("MenuUp"));
}

// While the join prompt waits for a device (kFlagAnyDevice), a press on a
// device that a present user holds (a pad of the first user's shared set)
// keeps that device as the pad's last device, so the prompt can give it to
// the person who pressed it; no listener hears of it, and without the flag it
// is forgotten as before.
TEST(KyMenuGamePadTest, WhileTheJoinPromptWaitsAHeldDeviceThatPressesStaysTheLastDevice)
{
    KyGameUserManagerBase users;
    users.CreateUsers(1, [](bool) -> KyGameUserBase* { return new KyGameUserBase(); });
    KyMenuGamePad menu(&users);
    TestPad held;
    users.GetLocalUser(0)->AddInputDevice(&held);
    KyInputDevice* devices[] = {&held};
    int reported = 0;
    auto count = [](void* self, KyInputDevice*, KyMenuGamePad*) { ++*static_cast<int*>(self); };
    menu.GetEventListeners().Add(count, &reported);
    // Presses and then releases, so the checks show what the pad still remembers when nothing is
    // pressed any more.
    auto press = [&] {
        held.m_state.m_buttons = kPadButtonFaceBottom;
        menu.UpdateFromDevices(0.05f, devices, 1);
        held.m_state.m_buttons = 0;
        menu.UpdateFromDevices(0.05f, devices, 1);
    };

    // Sets the flag for the first half. The user holds the device throughout, so the flag alone
    // makes the difference between the two halves.
    menu.SetAnyDevice(true);
    EXPECT_NE(menu.GetPadFlags() & KyMenuGamePad::kFlagAnyDevice, 0u);
    press();
    EXPECT_EQ(menu.GetLastDevice(), &held);
    EXPECT_EQ(reported, 0) << "listeners hear only of devices nobody holds";

    menu.SetAnyDevice(false);
    EXPECT_EQ(menu.GetPadFlags() & KyMenuGamePad::kFlagAnyDevice, 0u);
    // No button is pressed here: one plain update without the flag is enough for the held device
    // to be forgotten.
    menu.UpdateFromDevices(0.05f, devices, 1);
    EXPECT_EQ(menu.GetLastDevice(), nullptr) << "without the flag a held device is forgotten";
    users.GetLocalUser(0)->RemoveInputDevice(&held);
    users.ReleaseUsers();
}
