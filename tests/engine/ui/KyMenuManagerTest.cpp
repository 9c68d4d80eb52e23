/*
 * Checks how the menu manager stacks menus in layers and which of them gets the input. Menus are
 * registered under a name and a layer, then pushed, popped or removed by name, and each journal
 * menu writes the calls it receives into one shared list, so a test compares the exact order
 * across menus. For input, a pad is updated first and then dispatched, either directly to a menu
 * or through RouteInput, which chooses the menu and the pads by layer and input mode. The
 * remaining tests cover gesture priority, listeners, cameras and the active-menu lookup.
 */
#include "engine/ui/KyMenuManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/entity/KyStateStack.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyNullRenderContext.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::MenuFixture;
using KyMenuTest::TestUsers;

// A menu that writes every call into a shared journal and answers as told.
class JournalMenu : public KyMenuBase
{
public:
    // The label is what appears in the journal and may differ from the name the menu is registered
    // under.
    JournalMenu(std::vector<std::string>* journal, const char* label)
        : KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), m_journal(journal), m_label(label)
    {
    }
    void Log(const std::string& what) { m_journal->push_back(m_label + "." + what); }
    void OnEnter(const char* previous) override
    {
        // The stack callbacks run the base class first and log afterwards. The input handlers
        // below leave the base out, so the flags of this class alone decide what the dispatcher is
        // told.
        KyMenuBase::OnEnter(previous);
        Log(std::string("Enter(") + (previous ? previous : "") + ")");
    }
    void OnExit(const char* next) override
    {
        KyMenuBase::OnExit(next);
        Log("Exit");
    }
    void OnSuspend(const char* name) override
    {
        KyMenuBase::OnSuspend(name);
        Log(std::string("Suspend(") + name + ")");
    }
    void OnResume(const char* name) override
    {
        KyMenuBase::OnResume(name);
        Log(std::string("Resume(") + name + ")");
    }
    bool OnNavigate(int32_t user, int32_t direction) override
    {
        // Writes direction and user into one word: down by user 1 becomes "Navigate1u1".
        Log("Navigate" + std::to_string(direction) + "u" + std::to_string(user));
        return m_answer;
    }
    bool OnAcceptSelection(int32_t) override
    {
        Log("Accept");
        return m_answer;
    }
    // Answers false whatever m_answer says, so the dispatcher goes on to the next handler for the
    // same key and the journal shows the whole chain.
    bool OnRPadRight(int32_t) override
    {
        Log("RPadRight");
        return false;
    }
    bool OnBack(int32_t) override
    {
        Log("Back");
        return m_answer;
    }
    bool OnStart(int32_t) override
    {
        Log("Start");
        return false;
    }
    bool OnLeftStick(int32_t, const float*) override
    {
        Log("LeftStick");
        return m_stickAnswer;
    }
    bool OnRename(int32_t) override
    {
        Log("Rename");
        return false;
    }
    bool OnHoldSelect(int32_t) override
    {
        Log("HoldSelect");
        return false;
    }
    bool OnHoldSelectComplete(int32_t) override
    {
        Log("HoldSelectComplete");
        return false;
    }
    bool OnHoldSelectReleased(int32_t) override
    {
        Log("HoldSelectReleased");
        return false;
    }
    bool OnHoldBackComplete(int32_t) override
    {
        Log("HoldBackComplete");
        return false;
    }
    bool OnHoldBackReleased(int32_t) override
    {
        Log("HoldBackReleased");
        return false;
    }
    bool OnGestureTapLeft(int32_t user, const KyInputEvent&) override
    {
        Log("TapLeft" + std::to_string(user));
        return true;
    }
    // Only down can repeat, and only while m_held is set; the other directions need a new press.
    bool AllowsHeldNavigation(int32_t, int32_t direction) override { return direction == 1 && m_held; }
    // Logs the sound in place of playing it, which shows its place after the handler: 4 follows a
    // handled move, 5 an accept or tap, and 6 a back.
    void PlaySound(int32_t sound, int32_t) override { Log("Sound" + std::to_string(sound)); }
    bool CountsAsOpen() override { return m_open; }

    // Belongs to the fixture and is shared by its menus, so it has to outlive them.
    std::vector<std::string>* m_journal;
    std::string m_label;
    bool m_answer = true;
    bool m_stickAnswer = false;
    bool m_held = false;
    bool m_open = false;
};

class KyMenuManagerTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m = KyMenuManager::GetInstance();
        // These three names become the root menus of their layers without a push from the test.
        // The tick lets that settle, and the journal is cleared so that each test starts from an
        // empty one.
        Register("EmptyLowMenu", 0);
        Register("EmptyMediumMenu", 1);
        Register("EmptyHighMenu", 2);
        m->Tick(0.0f);
        m_journal.clear();
    }
    // The manager takes the menu over, and a later registration under the same name destroys it,
    // so the returned pointer is good only until then.
    JournalMenu* Register(const char* name, int32_t layer)
    {
        JournalMenu* menu = new JournalMenu(&m_journal, name);
        EXPECT_TRUE(m->RegisterMenu(name, menu, layer));
        return menu;
    }
    // Presses the named actions of the pad for one update of dt.
    void Update(KyMenuGamePad& pad, float dt)
    {
        pad.BeginUpdate(dt);
        pad.UpdateActions(dt);
    }
    KyMenuManager* m = nullptr;
    std::vector<std::string> m_journal;
};

// A pad with a keyboard the test presses.
struct KyMenuManagerTestKeys
{
    struct Keyboard : public KyInputDevice
    {
        Keyboard()
        {
            // The base class reads the keys through this pointer, which leads into the object
            // itself; a copied keyboard would still point at the first one's keys.
            m_data = &m_keys;
            SetConnected(true);
        }
        void Poll(bool) override {}
        void SetRumble(const KyRumbleRequest&) override {}
        KyKeyboardInputDeviceData m_keys;
    };
    void Step(float dt, std::initializer_list<uint8_t> down)
    {
        // A key that is not in the list counts as released. A press edge therefore takes two
        // steps, one without the key and one with it.
        for (int k = 0; k < 256; ++k)
            keyboard.m_keys.SetKey(uint8_t(k), false);
        for (uint8_t key : down)
            keyboard.m_keys.SetKey(key, true);
        KyInputDevice* devices[1] = {&keyboard};
        pad.UpdateFromDevices(dt, devices, 1);
    }
    Keyboard keyboard;
    KyMenuGamePad pad;
};
}  // namespace

TEST_F(KyMenuManagerTest, OnlyTheRootMenusStacked)
{
    ASSERT_NE(m->GetTopMenu(), nullptr);
    EXPECT_STREQ(m->GetTopMenu()->GetName(), "EmptyLowMenu");
    // The roots of layers 1 and 2 are on top of their own layers but do not count as the top menu,
    // and a layer that holds only its root is not active.
    EXPECT_EQ(m->GetTopLayerIndex(), 0);
    for (int32_t layer = 0; layer < 4; ++layer)
        EXPECT_FALSE(m->IsLayerActive(layer)) << layer;
    EXPECT_TRUE(m->IsMenuOnTop("EmptyHighMenu"));
    EXPECT_EQ(m->GetMenuDepth("EmptyLowMenu"), 0);
    EXPECT_EQ(m->GetMenuDepth(nullptr), -1);
}

TEST_F(KyMenuManagerTest, AHigherLayerSuspendsAndResumesTheLowerTop)
{
    Register("PauseMenu", 0);
    Register("OptionsMenu", 1);
    m->PushMenu("PauseMenu");
    m_journal.clear();
    m->PushMenu("OptionsMenu");
    // The new menu's own layer goes first, suspending its root and entering the menu, and only
    // then is the top of the lower layer suspended.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"EmptyMediumMenu.Suspend(OptionsMenu)",
                                                    "OptionsMenu.Enter(EmptyMediumMenu)",
                                                    "PauseMenu.Suspend(OptionsMenu)"}));
    EXPECT_EQ(m->GetTopLayerIndex(), 1);
    EXPECT_STREQ(m->GetTopMenu()->GetName(), "OptionsMenu");
    m_journal.clear();
    m->PopMenu("OptionsMenu");
    // Going back, the root hears the name of the menu that left, while the lower layer's menu is
    // resumed under its own name.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"OptionsMenu.Exit", "EmptyMediumMenu.Resume(OptionsMenu)",
                                                    "PauseMenu.Resume(PauseMenu)"}));
    EXPECT_STREQ(m->GetTopMenu()->GetName(), "PauseMenu");
}

TEST_F(KyMenuManagerTest, UnknownNamesAndMenusNotOnTop)
{
    m->PushMenu("Nowhere");
    EXPECT_EQ(m_log.Count("Nowhere is not registered with KyMenuManager"), 1);
    m->UnRegisterMenu("Nowhere");
    EXPECT_EQ(m_log.Count("Nowhere is not registered with KyMenuManager"), 2);
    // Popping an unknown name is silent, unlike pushing or unregistering it, so the count stays at
    // 2.
    m->PopMenu("Nowhere");
    EXPECT_EQ(m_log.Count("Nowhere is not registered with KyMenuManager"), 2);

    Register("A", 0);
    Register("B", 0);
    m->PushMenu("A");
    m->PushMenu("B");
    m_journal.clear();
    // PopMenu acts only on the top of the layer. A lies under B, so nothing happens, whereas
    // RemoveMenu takes it out from below.
    m->PopMenu("A");
    EXPECT_TRUE(m_journal.empty());
    EXPECT_TRUE(m->IsMenuActive("A"));
    EXPECT_EQ(m->GetMenuDepth("A"), 1);
    m->RemoveMenu("A");
    EXPECT_FALSE(m->IsMenuActive("A"));
    EXPECT_TRUE(m->IsMenuOnTop("B"));
}

TEST_F(KyMenuManagerTest, MenusChangedListenersHearWhetherAnyMenuCountsAsOpen)
{
    JournalMenu* a = Register("A", 0);
    a->m_open = true;
    std::vector<bool> heard;
    // Without captures the lambda converts to the plain function pointer that the listener list
    // takes; the result vector travels as the user pointer.
    auto listener = [](void* out, bool open) { static_cast<std::vector<bool>*>(out)->push_back(open); };
    m->GetMenusChangedListeners().Add(listener, &heard);
    m->PushMenu("A");
    m->PopMenu("A");
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(KyMenuManagerTest, DispatchIsGatedByThePadClock)
{
    JournalMenu* menu = m->GetTopMenu() == nullptr ? nullptr : static_cast<JournalMenu*>(m->GetTopMenu());
    KyMenuGamePad pad;
    pad.GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    EXPECT_FALSE(m->DispatchPadInput(menu, &pad, 0));
    EXPECT_TRUE(m_journal.empty());
    // The clock stands at exactly 0.1 here, which is not enough. The next update brings it to
    // 0.11, and the same press goes through.
    pad.BeginUpdate(0.1f);
    pad.GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    EXPECT_FALSE(m->DispatchPadInput(menu, &pad, 0)) << "the clock must pass 0.1 s";
    pad.BeginUpdate(0.01f);
    pad.GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    EXPECT_TRUE(m->DispatchPadInput(menu, &pad, 0));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"EmptyLowMenu.Accept", "EmptyLowMenu.Sound5"}));
    EXPECT_FALSE(m->DispatchPadInput(nullptr, &pad, 0));
}

TEST_F(KyMenuManagerTest, EscapeTriesRPadRightThenBackThenStart)
{
    JournalMenu* menu = static_cast<JournalMenu*>(m->GetTopMenu());
    KyMenuManagerTestKeys keys;
    // An idle step of 0.2 s carries the pad past its 0.1 s gate and leaves Escape up, so the next
    // step makes a real press edge.
    keys.Step(0.2f, {});
    keys.Step(0.016f, {27});
    menu->m_answer = false;
    EXPECT_FALSE(m->DispatchPadInput(menu, &keys.pad, 0));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"EmptyLowMenu.RPadRight", "EmptyLowMenu.Back", "EmptyLowMenu.Start"}));

    // A handled back clears the hold-back edges and plays the back sound.
    m_journal.clear();
    menu->m_answer = true;
    // Escape has to be released for one step before it can be pressed anew. With the back handled
    // this time, Start is not asked.
    keys.Step(0.016f, {});
    keys.Step(0.016f, {27});
    EXPECT_TRUE(m->DispatchPadInput(menu, &keys.pad, 0));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"EmptyLowMenu.RPadRight", "EmptyLowMenu.Back", "EmptyLowMenu.Sound6"}));
}

TEST_F(KyMenuManagerTest, HeldDirectionRepeatsOnlyWhereTheMenuAllowsIt)
{
    JournalMenu* menu = static_cast<JournalMenu*>(m->GetTopMenu());
    for (bool held : {true, false})
    {
        menu->m_held = held;
        // New keys and a new pad for each pass, so neither the clock nor a held key carries over
        // from the first.
        KyMenuManagerTestKeys keys;
        keys.Step(0.2f, {});
        std::vector<int> steps;  // frames (of 0.05 s) at which the menu stepped down
        // Twelve frames give four steps under either rounding: 0, 6, 8, 10 or 0, 7, 9, 11. The
        // next repeat would fall on frame 12 or 13.
        for (int frame = 0; frame < 12; ++frame)
        {
            keys.Step(0.05f, {40});
            m_journal.clear();
            m->DispatchPadInput(menu, &keys.pad, 0);
            if (!m_journal.empty() && m_journal.front() == "EmptyLowMenu.Navigate1u0")
                steps.push_back(frame);
        }
        if (held)
        {
            // On the press, once 0.3 s have passed (frame 6 or, by rounding, 7), then every 0.1 s.
            ASSERT_EQ(steps.size(), 4u);
            EXPECT_EQ(steps[0], 0);
            EXPECT_TRUE(steps[1] == 6 || steps[1] == 7) << steps[1];
            EXPECT_EQ(steps[2] - steps[1], 2);
            EXPECT_EQ(steps[3] - steps[2], 2);
        }
        else
            EXPECT_EQ(steps, (std::vector<int>{0}));
    }
}

TEST_F(KyMenuManagerTest, AHandledLeftStickTakesNavigationAndButtonsButNotBack)
{
    JournalMenu* menu = static_cast<JournalMenu*>(m->GetTopMenu());
    menu->m_stickAnswer = true;
    menu->m_answer = false;
    KyMenuManagerTestKeys keys;
    keys.Step(0.2f, {});
    // Enter, up and Escape go down together. The handled stick takes away Accept, the move and
    // RPadRight, while Back, Start and the hold on Enter are still tried.
    keys.Step(0.016f, {13, 38, 27});
    // Set after the step and before the dispatch, so no pad update comes between. A centred stick
    // is not reported to the menu at all, as the Escape test shows.
    const_cast<KyAnalogStick&>(keys.pad.GetLeftStick()).m_x = 0.5f;
    m->DispatchPadInput(menu, &keys.pad, 0);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"EmptyLowMenu.LeftStick", "EmptyLowMenu.Back", "EmptyLowMenu.Start",
                                                    "EmptyLowMenu.HoldSelect"}));
}

TEST_F(KyMenuManagerTest, HoldingEnterCompletesOnceAfterOneSecond)
{
    JournalMenu* menu = static_cast<JournalMenu*>(m->GetTopMenu());
    menu->m_answer = false;
    KyMenuManagerTestKeys keys;
    keys.Step(0.2f, {});
    int holds = 0;
    int completes = 0;
    // 30 frames of 0.05 s hold the key for 1.5 s. The hold is reported in every frame, but its
    // completion only in the one that passes the second.
    for (int frame = 0; frame < 30; ++frame)
    {
        keys.Step(0.05f, {13});
        m_journal.clear();
        m->DispatchPadInput(menu, &keys.pad, 0);
        for (const std::string& call : m_journal)
        {
            holds += call == "EmptyLowMenu.HoldSelect";
            completes += call == "EmptyLowMenu.HoldSelectComplete";
        }
    }
    EXPECT_EQ(holds, 30);
    EXPECT_EQ(completes, 1);
    // Released early: one released call.
    keys.Step(0.05f, {});
    keys.Step(0.05f, {13});
    // Only this last step is dispatched. The release after the long hold and the short press
    // before it leave no entries, so the journal holds just the early release.
    keys.Step(0.05f, {});
    m_journal.clear();
    m->DispatchPadInput(menu, &keys.pad, 0);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"EmptyLowMenu.HoldSelectReleased"}));
}

TEST_F(KyMenuManagerTest, GestureReceiversSitAtPriority3500AndPassEventsOn)
{
    TestUsers users(1);
    m->SetUserList(&users);
    // The receivers are plain functions that cannot capture the fixture, so they reach the journal
    // through a static. It is set again on each run, because its initialiser runs only once.
    static std::vector<std::string>* s_journal = nullptr;
    s_journal = &m_journal;
    auto above = [](KyEntity*, const KyInputEvent&) {
        s_journal->push_back("above");
        return false;
    };
    auto below = [](KyEntity*, const KyInputEvent&) {
        s_journal->push_back("below");
        return false;
    };
    KyInputDispatcher* dispatcher = KyInputDispatcher::GetInstance();
    dispatcher->RegisterReceiver(KyInputEvent::kTypeTap, 7, above, 3501);
    dispatcher->RegisterReceiver(KyInputEvent::kTypeTap, 8, below, 3499);
    KyInputEvent tap;
    tap.m_type = KyInputEvent::kTypeTap;
    tap.m_tapKind = 0;
    // The menu handles the tap and plays its sound, yet the receiver below still hears it and the
    // dispatch answers false.
    EXPECT_FALSE(dispatcher->DispatchEvent(tap));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"above", "EmptyLowMenu.TapLeft0", "EmptyLowMenu.Sound5", "below"}));
    m_journal.clear();
    tap.m_tapKind = 3;
    dispatcher->DispatchEvent(tap);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"above", "below"}));
    // The dispatcher is a singleton, so these receivers would otherwise stay registered and write
    // to a journal that is gone after the test.
    dispatcher->UnregisterReceiver(above);
    dispatcher->UnregisterReceiver(below);
}

// IsMenuActive after each change of the menus against the menu's depth in
// its layer (a lookup of its own): the answer follows pushes, pops, removals,
// registrations and the transitions a layer carries out in its own update.
// The watched names are asked first, as the last step left them asked, then
// after the other names, twice.
TEST_F(KyMenuManagerTest, IsMenuActiveFollowsEveryChangeOfTheMenus)
{
    const char* const watched[] = {"A", "B", "C", "Options"};
    const char* const others[] = {"Error", "Nowhere", "a", "EmptyLowMenu"};
    Register("A", 0);
    Register("B", 0);
    Register("Options", 1);
    Register("Error", 2);
    struct Step
    {
        const char* m_what;
        std::function<void()> m_do;
    };
    // The steps build on one another, so their order matters. The delayed push goes to the layer
    // itself and is carried out in Tick, without a PushMenu call that could tell the manager of
    // the change.
    const Step steps[] = {
        {"nothing yet", [] {}},
        {"push A", [this] { m->PushMenu("A"); }},
        {"push B over A", [this] { m->PushMenu("B"); }},
        {"push options", [this] { m->PushMenu("Options"); }},
        {"push the error", [this] { m->PushMenu("Error"); }},
        {"pop the error", [this] { m->PopMenu("Error"); }},
        {"remove A from below B", [this] { m->RemoveMenu("A"); }},
        {"register C", [this] { Register("C", 0); }},
        {"a layer's own delayed push, not yet due", [this] { m->GetLayer(0)->PushState("C", 1.0f); }},
        {"the tick that carries it out", [this] { m->Tick(1.0f); }},
        {"unregister B from below C", [this] { m->UnRegisterMenu("B"); }},
        {"register B again", [this] { Register("B", 0); }},
        {"push B", [this] { m->PushMenu("B"); }},
        {"replace the stacked B", [this] { Register("B", 0); }},
        {"pop all of layer 0", [this] { m->PopAllMenus(0); }},
        {"push options again", [this] { m->PushMenu("Options"); }},
        {"A moves to layer 1 and is pushed there", [this] {
             Register("A", 1);
             m->PushMenu("A");
         }},
        {"pop all of layer 1", [this] { m->PopAllMenus(1); }},
    };
    // The expected value comes from the depth, which is -1 for a menu that is not stacked. The
    // array reference fixes the count at four names, so both lists have to keep that length.
    auto check = [this](const char* what, const char* const(&names)[4]) {
        for (const char* name : names)
            EXPECT_EQ(m->IsMenuActive(name), m->GetMenuDepth(name) >= 0) << what << ": " << name;
    };
    for (const Step& step : steps)
    {
        step.m_do();
        check(step.m_what, watched);
        check(step.m_what, others);
        check(step.m_what, watched);
        check(step.m_what, watched);
    }
    EXPECT_FALSE(m->IsMenuActive(nullptr));
}

TEST_F(KyMenuManagerTest, RegisteringANameAgainReplacesTheMenu)
{
    Register("A", 0);
    std::vector<std::string>* journal = &m_journal;
    struct Destroyed : public JournalMenu
    {
        using JournalMenu::JournalMenu;
        // Writes into the same journal as the calls, so the moment of destruction can be compared
        // with them.
        ~Destroyed() override { m_journal->push_back("destroyed"); }
    };
    Destroyed* first = new Destroyed(journal, "first");
    ASSERT_TRUE(m->RegisterMenu("B", first, 0));
    JournalMenu* second = new JournalMenu(journal, "second");
    ASSERT_TRUE(m->RegisterMenu("B", second, 0));
    // The first menu is destroyed within the second registration, and it leaves no Exit because it
    // was not stacked. Registering alone does not stack the second one either, so its depth is -1.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"destroyed"}));
    EXPECT_EQ(m->FindRegisteredMenu("B"), second);
    EXPECT_EQ(m->GetMenuDepth("B"), -1);
    m->PushMenu("B");
    EXPECT_EQ(m->GetTopMenu(), second);
    // The root view is named after the registration and not after the label "second".
    EXPECT_STREQ(second->GetRootView()->GetName().CStr(), "B");
}

TEST_F(KyMenuManagerTest, EveryUserModeDispatchesEachUsersPadAndTakesTheControllingUser)
{
    TestUsers users(2);
    m->SetUserList(&users);
    JournalMenu* menu = Register("Lobby", 0);
    menu->SetInputMode(KyMenuBase::kInputEveryUser);
    m->PushMenu("Lobby");
    // Both pads get past the 0.1 s gate, so only the missing press keeps user 0 out of the
    // journal.
    for (int32_t i = 0; i < 2; ++i)
        users.Pad(i)->BeginUpdate(0.5f);
    users.Pad(1)->GetAction(KyMenuGamePad::kDown).m_pressed = true;
    m_journal.clear();
    m->RouteInput();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Lobby.Navigate1u1", "Lobby.Sound4"}));
    EXPECT_EQ(m->GetControllingUserIndex(), 1);

    // Controlling-user mode reads only that user's pad.
    menu->SetInputMode(KyMenuBase::kInputControllingUser);
    // Now both pads hold a press for down, user 1's still being there from the first round, and
    // only the controlling user's is read.
    users.Pad(0)->GetAction(KyMenuGamePad::kDown).m_pressed = true;
    m_journal.clear();
    m->RouteInput();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Lobby.Navigate1u1", "Lobby.Sound4"}));
}

TEST_F(KyMenuManagerTest, AnOwnerMenuDropsEdgesMadeBeforeItsFirstTick)
{
    TestUsers users(2);
    m->SetUserList(&users);
    JournalMenu* menu = Register("Owned", 0);
    menu->SetInputMode(KyMenuBase::kInputOwnerUser);
    menu->SetOwnerUser(1);
    m->PushMenu("Owned");
    users.Pad(1)->BeginUpdate(0.5f);
    users.Pad(1)->GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    m_journal.clear();
    // The menu is on the stack but has not ticked, so the press is thrown away and not kept for
    // later. That is why the test presses again after the tick.
    m->RouteInput();
    EXPECT_TRUE(m_journal.empty());
    menu->Tick(0.0f);
    users.Pad(1)->GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    m->RouteInput();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Owned.Accept", "Owned.Sound5"}));
}

namespace
{
// Remembers the camera in force while the layers draw.
class KyMenuManagerTestCameraMenu : public KyMenuBase
{
public:
    KyMenuManagerTestCameraMenu() : KyMenuBase(nullptr, nullptr, 10.0f, 10.0f) {}
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        // Taken before the base class draws, so it is the camera the manager put in force for the
        // layers.
        m_camera = context->GetCurrentCamera();
        KyMenuBase::Render(renderer, context);
    }
    KyCameraBase* m_camera = nullptr;
};
}  // namespace

TEST_F(KyMenuManagerTest, LayersRenderUnderTheMenuCameraWhenOneIsSet)
{
    KyMenuManagerTestCameraMenu* menu = new KyMenuManagerTestCameraMenu();
    ASSERT_TRUE(m->RegisterMenu("Shown", menu, 2));
    m->PushMenu("Shown");
    KyNullRenderContext context;
    int rendered = 0;
    m->GetRenderListeners().Add([](void* count, KyRenderer*, KyRenderContext*) { ++*static_cast<int*>(count); },
                                &rendered);
    // Render has to leave as many cameras on the context as it found, with or without a camera of
    // the menus.
    const int32_t depth = context.GetCameraDepth();
    EXPECT_EQ(m->GetCamera(), nullptr);
    m->Render(nullptr, &context);
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(context.GetCameraDepth(), depth);
    KyCameraBase* defaultCamera = menu->m_camera;

    KyCameraOrthographic camera;
    camera.SetPosition(5.0f, 6.0f);
    EXPECT_TRUE(m->SetCamera(&camera));
    ASSERT_NE(m->GetCamera(), nullptr);
    m->Render(nullptr, &context);
    EXPECT_NE(menu->m_camera, defaultCamera);
    EXPECT_EQ(menu->m_camera, m->GetCamera());
    EXPECT_EQ(context.GetCameraDepth(), depth);
    // A true answer means a camera was left pushed on the context, and the caller has to pop it.
    // After SetCamera(nullptr) the answer is false and there is nothing to pop.
    EXPECT_TRUE(m->ApplyCamera(&context));
    context.PopCamera();
    EXPECT_FALSE(m->SetCamera(nullptr));
    EXPECT_FALSE(m->ApplyCamera(&context));
}

TEST_F(KyMenuManagerTest, OnlyTheTopMenuOfTheHighestLayerTakesInput)
{
    TestUsers users(1);
    m->SetUserList(&users);
    Register("PauseMenu", 0);
    Register("Prompt", 2);
    m->PushMenu("PauseMenu");
    m->PushMenu("Prompt");
    // Neither menu has its input mode set, and in that mode RouteInput reads the pad shared by all
    // users.
    KyMenuGamePad& pad = m->GetSharedPad();
    pad.BeginUpdate(0.5f);
    pad.GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    m_journal.clear();
    m->RouteInput();
    // Both menus are on top of their layers, but the one in layer 2 takes the press and PauseMenu
    // in layer 0 hears nothing of it.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Prompt.Accept", "Prompt.Sound5"}));
    // Without a user manager nothing is routed.
    m->SetUserList(nullptr);
    m_journal.clear();
    m->RouteInput();
    EXPECT_TRUE(m_journal.empty());
}
