/*
 * Drives a real KyGameUserJoinMonitor with fakes standing in for its host and its profile store.
 * Press and Step feed the monitor; it then asks FakeHost for prompts and items and FakeProfiles
 * for loads and saves, and both record the request and answer from fields the test sets. Loads and
 * item results do not finish by themselves: the test sets an item's m_result or calls FinishLoad,
 * then steps again. Each FakeItem is listed in the host's m_items from its construction until
 * Destroy. The objects hold raw pointers to one another, so SetUp builds them in dependency order
 * and TearDown takes the monitor down before the host and the menus.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStack.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyJoinItems.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"
#include "game/profile/KyGameUserProfile.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestLog.h"

namespace KyJoinTest
{
// A chooser or prompt item whose result the test sets.
class FakeItem final : public IKyJoinItem
{
public:
    explicit FakeItem(const KyJoinItemRequest& request, std::vector<FakeItem*>* live)
        : m_request(request), m_live(live)
    {
        // The newest item is at the back of the list, which is what FakeHost::Item() returns.
        m_live->push_back(this);
    }
    // Takes the item off the shared list and then frees it, so the item must come from new, and no
    // pointer to it may be used afterwards. The list must still exist at this point.
    void Destroy() override
    {
        for (size_t i = 0; i < m_live->size(); ++i)
            if ((*m_live)[i] == this)
                m_live->erase(m_live->begin() + long(i));
        delete this;
    }
    // The input calls only append a word to m_inputs, so a test can compare the exact order of
    // what the monitor forwarded; Navigate(-1), for example, adds "nav-1". None of them changes
    // the result or the choice.
    void Back() override { m_inputs.push_back("back"); }
    void Accept() override { m_inputs.push_back("accept"); }
    void Navigate(int32_t direction) override { m_inputs.push_back("nav" + std::to_string(direction)); }
    void Hold(float) override { m_inputs.push_back("hold"); }
    void Delete() override { m_inputs.push_back("delete"); }
    void Rename() override { m_inputs.push_back("rename"); }
    void SwitchUser() override { m_inputs.push_back("switch"); }
    void Scroll(float) override { m_inputs.push_back("scroll"); }
    bool HitTest(float, float) override { return m_hit; }
    bool PointerEvent(int32_t, const KyInputEvent*) override { return true; }
    bool PointerInput(int32_t, int32_t) override { return true; }
    bool PointerGesture(int32_t, const KyInputEvent*) override { return true; }
    void SetPosition(float x, float y, float z) override
    {
        m_x = x;
        m_y = y;
        m_z = z;
        ++m_moves;
    }
    void GetPosition(float& x, float& y, float& z) const override
    {
        x = m_x;
        y = m_y;
        z = m_z;
    }
    int32_t GetResult() const override { return m_result; }
    int32_t GetChoice() const override { return m_choice; }
    bool IsChoiceEmpty() const override { return m_empty; }
    // The slot indexes m_slotStates directly, so it must be from 0 to 7.
    int32_t GetSlotState(int32_t slot) const override { return m_slotStates[slot]; }
    void Preselect(int32_t slot) override { m_preselected = slot; }
    void OnSaveSlotTaken(int32_t slot) override { m_taken.push_back(slot); }

    KyJoinItemRequest m_request;
    std::vector<FakeItem*>* m_live;
    std::vector<std::string> m_inputs;
    std::vector<int32_t> m_taken;
    int32_t m_slotStates[8] = {};
    int32_t m_result = 0;
    int32_t m_choice = 0;
    bool m_empty = true;
    bool m_hit = false;
    int32_t m_preselected = -1;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    // Counts the SetPosition calls, so a repeated move to the same place can still be noticed.
    int32_t m_moves = 0;
};

// The game around the monitor: prompts push their menu, items are fakes,
// texts come from a table (the key itself when missing).
class FakeHost : public IKyJoinMonitorHost
{
public:
    explicit FakeHost(KyMenuManager* menus) : m_menus(menus) {}
    ~FakeHost() override
    {
        // Destroy takes each item out of m_items, which is what ends this loop. A plain loop over
        // the vector would be iterating while its elements are being erased.
        while (!m_items.empty())
            m_items.back()->Destroy();
    }
    const char* GetText(const char* key) override
    {
        // A key that is not in m_texts gives null. A found text points into the map entry, so it
        // holds only until the test changes or erases that entry.
        auto found = m_texts.find(key);
        return found != m_texts.end() ? found->second.c_str() : nullptr;
    }
    bool ShowPrompt(const KyJoinPromptRequest& request) override
    {
        PromptRecord record{request, {}};
        // The lines are copied into strings, so a test can still read them after the caller's own
        // text is gone; the pointers inside the copied request carry no such guarantee.
        for (int32_t i = 0; i < request.m_lineCount; ++i)
            record.m_lines.push_back(request.m_lines[i]);
        m_prompts.push_back(record);
        // The prompt has been recorded by now, so m_prompts also lists the prompts that were
        // refused. A refusal comes either from m_promptsShow or from a menu name that was not
        // registered.
        if (!m_promptsShow || m_menus->FindRegisteredMenu(request.m_menuName) == nullptr)
            return false;
        m_menus->PushMenu(request.m_menuName);
        // Lets the menu layers handle the push before the monitor gets its answer, so its next
        // look at the menus already follows an update.
        Settle();
        return true;
    }
    void SetPromptGlyphInputType(const char*, int32_t inputType) override { m_glyphs.push_back(inputType); }
    bool ShowTextInput(const KyJoinTextInputRequest& request) override
    {
        // Unlike ShowPrompt, a refused text input leaves no record, and an accepted one pushes no
        // menu: the test has to play the entry itself from the recorded request.
        if (m_menus->FindRegisteredMenu("TextInputMenu") == nullptr)
            return false;
        m_textInputs.push_back(request);
        m_defaultTexts.push_back(request.m_defaultText != nullptr ? request.m_defaultText : "");
        return true;
    }
    void RemoveTextInputListeners(void*) override { ++m_textListenersRemoved; }
    IKyJoinItem* CreateItem(const KyJoinItemRequest& request) override
    {
        // Recorded before the switch is looked at, so a test with m_itemsCreate off can still see
        // what was asked for.
        m_itemRequests.push_back(request);
        if (!m_itemsCreate)
            return nullptr;
        // The sponsor list is the game's own: it lists the test's seated users.
        if (request.m_kind == KyJoinItemRequest::kSponsorChooser)
            return KyJoinItems::Create(request, m_services);
        // The item enters m_items by itself in its constructor. A sponsor chooser made above does
        // not, so Item() never returns it and the destructor here does not destroy it.
        return new FakeItem(request, &m_items);
    }
    void SetSharedPadAnyDevice(bool on) override { m_anyDevice = on; }
    bool HasError() override { return m_hasError; }
    void RequestError(int32_t, int32_t kind, const char* const* lines, int32_t count) override
    {
        // Only records: m_hasError stays as the test set it, so HasError() does not turn true
        // because of this call. The lines of several errors run on in one list.
        m_errorKinds.push_back(kind);
        for (int32_t i = 0; i < count; ++i)
            m_errorLines.push_back(lines[i]);
    }
    bool ShowNotification(int32_t kind, const char* title, const char* body) override
    {
        m_notifications.push_back({kind, title, body});
        return true;
    }
    bool HasLoadingScreen() override { return true; }
    bool IsLoadingScreenShowing() override { return m_loading; }
    void GetPlayerSetupClipPosition(int32_t panel, float& x, float& y, float& z) override
    {
        // Gives each panel a position of its own that is easy to recognise: panel 2 is at x = 200,
        // y = 10.
        x = 100.0f * float(panel);
        y = 10.0f;
        z = 0.0f;
    }
    void GetScreenSize(float& width, float& height) override
    {
        width = 1280.0f;
        height = 720.0f;
    }
    int32_t CountConnectedPads() override { return m_connectedPads; }
    void PlayMenuSound(int32_t sound) override { m_sounds.push_back(sound); }

    void Settle()
    {
        // Updates each layer with zero elapsed time, so the layers get their update while no menu
        // time passes.
        for (int32_t layer = 0; layer < KyMenuManager::kLayerCount; ++layer)
            m_menus->GetLayer(layer)->Update(0.0f);
    }
    FakeItem* Item() { return m_items.empty() ? nullptr : m_items.back(); }

    struct PromptRecord
    {
        KyJoinPromptRequest m_request;
        std::vector<std::string> m_lines;
    };
    struct Notification
    {
        int32_t m_kind;
        std::string m_title;
        std::string m_body;
    };

    KyMenuManager* m_menus;
    // Filled by the fixture after the monitor exists, because it holds the monitor's pointer; a
    // sponsor chooser created earlier would get empty services.
    KyJoinItems::Services m_services;
    std::map<std::string, std::string> m_texts;
    std::vector<PromptRecord> m_prompts;
    std::vector<int32_t> m_glyphs;
    std::vector<KyJoinTextInputRequest> m_textInputs;
    std::vector<std::string> m_defaultTexts;
    std::vector<KyJoinItemRequest> m_itemRequests;
    std::vector<FakeItem*> m_items;
    std::vector<int32_t> m_errorKinds;
    std::vector<std::string> m_errorLines;
    std::vector<Notification> m_notifications;
    std::vector<int32_t> m_sounds;
    int32_t m_textListenersRemoved = 0;
    int32_t m_connectedPads = 1;
    bool m_promptsShow = true;
    bool m_itemsCreate = true;
    bool m_anyDevice = false;
    bool m_hasError = false;
    bool m_loading = false;
};

// The profile side: file names per user, load and save statuses the test sets.
class FakeProfiles : public IKyJoinProfiles
{
public:
    explicit FakeProfiles(KyGameUserManager* users) : m_users(users) {}

    bool RequestLoadSaveSlotPreferences(int32_t, int32_t slot, SaveSlotPreferencesLoaded done, void* context) override
    {
        // Keeps the callback instead of calling it. The test finishes the load by calling
        // m_preferencesDone with m_preferencesContext; a second request replaces the first one's
        // callback.
        m_saveSlotPreferenceRequests.push_back(slot);
        m_preferencesDone = done;
        m_preferencesContext = context;
        return m_queueLoads;
    }
    bool RequestLoadGlobalUserPreferences(uint64_t) override { return false; }
    bool IsLoadInProgress() override { return false; }
    void SetUserFileNames(int32_t user, const char* profileName, const char*) override { m_fileNames[user] = profileName; }
    const char* GetUserProfileFileName(int32_t user) override
    {
        auto found = m_fileNames.find(user);
        // A user without a stored name gets an empty string, not null. A found name points into
        // m_fileNames and is good until that user's name is set again.
        return found != m_fileNames.end() ? found->second.c_str() : "";
    }
    // As the profile manager does: an error status goes back to 0.
    void ClearLoadError(int32_t user) override
    {
        // Works on the save status, not on m_load. The range is -8 to -2: a status of -3 becomes
        // 0, while -1 and positive values stay as they are.
        if (m_save[user] >= -8 && m_save[user] <= -2)
            m_save[user] = 0;
    }
    bool RequestLoadProfile(int32_t user) override
    {
        m_loadRequests.push_back(user);
        // The status turns to 1 even when m_queueLoads makes the request fail, and it stays 1
        // until FinishLoad, ResetLoadStatus or the test itself changes it.
        m_load[user] = 1;
        return m_queueLoads;
    }
    int32_t GetLoadStatus(int32_t user) override { return m_load[user]; }
    int32_t GetSaveStatus(int32_t user) override { return m_save[user]; }
    void ResetLoadStatus(int32_t user) override { m_load[user] = 0; }
    bool RequestSaveProfile(int32_t user, int32_t) override
    {
        // Both kinds of save go into this one list, in the order they were asked for. The save
        // status does not change here, so a test that needs a pending or failed save sets m_save.
        m_saveRequests.push_back(user);
        return m_queueSaves;
    }
    bool RequestSaveSaveSlotPreferences(int32_t user) override
    {
        m_saveRequests.push_back(user);
        return m_queueSaves;
    }
    void ClearUserProfile(int32_t user) override
    {
        m_cleared.push_back(user);
        // The seat is looked up even while its user is on hold. Only the seat's pointer is
        // dropped; the profile itself stays owned by the fixture, so a test may still inspect it.
        if (KyGameUser* seat = m_users->GetLocalGameUserIncludingOnHold(user))
            seat->m_profile = nullptr;
    }
    void SetupTradeshowUser(int32_t user) override { m_tradeshow.push_back(user); }
    void CopyTradeshowSettings(const KyGameUserProfile&, KyGameUserProfile&) override {}
    void UpgradeProfile(KyGameUserProfile&) override {}
    void ApplyDifficultyStartingHearts(KyGameUserProfile&) override { ++m_heartsApplied; }

    KyGameUserManager* m_users;
    std::map<int32_t, std::string> m_fileNames;
    std::map<int32_t, int32_t> m_load;
    std::map<int32_t, int32_t> m_save;
    std::vector<int32_t> m_saveSlotPreferenceRequests;
    std::vector<int32_t> m_loadRequests;
    std::vector<int32_t> m_saveRequests;
    std::vector<int32_t> m_cleared;
    std::vector<int32_t> m_tradeshow;
    SaveSlotPreferencesLoaded m_preferencesDone = nullptr;
    void* m_preferencesContext = nullptr;
    int32_t m_heartsApplied = 0;
    bool m_queueLoads = true;
    bool m_queueSaves = true;
};

// A machine with four local seats, the platform users of its devices, the
// menu manager with the prompt menus registered, and the monitor.
class JoinFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        PlatformUserManager::SetInstance(&m_platformUsers);
        // The first person of the machine holds the keyboard and the mouse, so
        // every pad pressed later is a person of its own.
        m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.keyboard);
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_menus = KyMenuManager::GetInstance();
        Register("EmptyLowMenu", 0);
        Register("EmptyMediumMenu", 1);
        Register("EmptyHighMenu", 2);
        Register("PromptMenu", 0);
        Register("TextInputMenu", 0);
        Register("PauseMenu", 0);
        Register("ErrorPromptMenu", 2);
        m_host = std::make_unique<FakeHost>(m_menus);
        // Gives the newly registered menus one update before the monitor is built on top of them.
        m_host->Settle();
        m_profiles = std::make_unique<FakeProfiles>(&m_users);
        m_monitor = std::make_unique<KyGameUserJoinMonitor>(&m_game, &m_users, nullptr, nullptr, m_menus, nullptr);
        // Host, profiles and clock are handed over before the first Tick or Press, since the
        // monitor was constructed without them.
        m_monitor->SetHost(m_host.get());
        m_host->m_services = {&m_users, m_menus, nullptr, m_monitor.get()};
        m_monitor->SetProfiles(m_profiles.get());
        m_monitor->SetClock(&JoinFixture::Clock);
        // The clock value is static and outlives a test, so each test has to start it again from
        // the same time.
        s_now = 1000;
        m_sharedPad.UpdateFromDevices(0.5f, nullptr, 0);
        // Remembers where the setup's log lines end, so that Entered() reports just the states
        // entered after SetUp.
        m_logStart = m_log.m_lines.size();
    }
    void TearDown() override
    {
        // The build mode is reset through a static call, so a mode set by one test would otherwise
        // reach the next.
        KyGameManager::ResetBuildMode();
        // The monitor goes first because it holds raw pointers to the host, the menus and the
        // users. Items it leaves behind are then destroyed by the host, while the menu manager
        // still exists.
        m_monitor.reset();
        m_host.reset();
        KyMenuManager::DestroyInstance();
        m_users.ReleaseUsers();
        PlatformUserManager::SetInstance(nullptr);
        // Entities still waiting for release are let go before the entity manager itself is
        // destroyed.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    void Register(const char* name, int32_t layer)
    {
        // A failing ASSERT_TRUE returns from this helper only, so SetUp would go on with the
        // remaining menus while the test is already marked as failed.
        ASSERT_TRUE(m_menus->RegisterMenu(name, new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), layer));
    }
    // Static because the monitor takes a plain function. Time stands still until a test changes
    // s_now; Step passes a time difference to Tick but does not move this clock.
    static int64_t Clock() { return s_now; }

    // A join press on the device through a menu pad that has run 0.5 s.
    void Press(KyInputDevice* device)
    {
        // Both buttons are marked as pressed, so the join works whichever of the two the monitor
        // reads. The flags are not cleared here and stay set on the shared pad.
        m_sharedPad.GetAction(KyMenuGamePad::kSelect).m_pressed = true;
        m_sharedPad.GetAction(KyMenuGamePad::kStart).m_pressed = true;
        m_monitor->ProcessUnassignedInputDevice(device, &m_sharedPad);
    }
    void Step(float dt = 0.1f, int32_t times = 1)
    {
        // Many small ticks instead of one large one: Step(0.1f, 5) gives the monitor five chances
        // to change state within half a second.
        for (int32_t i = 0; i < times; ++i)
            m_monitor->Tick(dt);
    }
    std::string State(int32_t slot) const { return m_monitor->GetSlotStateName(slot); }
    // The states entered so far, in order, from the monitor's entry lines.
    std::vector<std::string> Entered() const
    {
        std::vector<std::string> names;
        const std::string prefix = "KyGameUserJoinMonitor::State";
        const std::string suffix = "::OnEnter";
        for (size_t i = m_logStart; i < m_log.m_lines.size(); ++i)
            if (const auto& line = m_log.m_lines[i]; line.function.rfind(prefix, 0) == 0 && line.text.empty() && line.function.size() > suffix.size() &&
                line.function.compare(line.function.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(line.function.substr(prefix.size(), line.function.size() - prefix.size() -
                                                                        suffix.size()));
        return names;
    }
    std::string ErrorLines() const
    {
        std::string text;
        // Goes through the whole log, not from m_logStart, so errors logged during SetUp show up
        // as well.
        for (const auto& line : m_log.m_lines)
            if (line.level == kLogError)
                text += line.function + ": " + line.text + "\n";
        return text;
    }
    // A local user that already plays: bound to a platform user of the device, with a valid profile.
    KyGameUser* Seat(int32_t slot, KyInputDevice* device)
    {
        KyGameUser* user = m_users.GetLocalGameUser(slot);
        m_users.AssignPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(device), user);
        GiveProfile(slot);
        return user;
    }
    KyGameUserProfile* GiveProfile(int32_t slot)
    {
        // A replaced profile is kept until the fixture ends, so pointers to an earlier profile of
        // the same slot stay valid within the test.
        m_ownedProfiles.push_back(std::make_unique<KyGameUserProfile>());
        KyGameUserProfile* profile = m_ownedProfiles.back().get();
        profile->SetValid(true);
        m_users.GetLocalGameUserIncludingOnHold(slot)->m_profile = profile;
        return profile;
    }
    // Finishes a queued profile load of the user (and any save).
    void FinishLoad(int32_t slot)
    {
        // A profile that is already in place is kept. A test can therefore call GiveProfile first,
        // prepare its values, and have exactly that profile count as the loaded one.
        if (m_users.GetLocalGameUserIncludingOnHold(slot)->m_profile == nullptr)
            GiveProfile(slot);
        m_profiles->m_load[slot] = 0;
        m_profiles->m_save[slot] = 0;
    }

    static inline int64_t s_now = 0;
    size_t m_logStart = 0;
    KyOnlineLogCapture m_log;
    KyOnlineTestMachine m_machine;
    // Built from m_machine.Source(), so m_machine has to be declared above it.
    PlatformUserManager m_platformUsers{m_machine.Source()};
    KyGameUserManager m_users;
    KyGameManager m_game;
    KyMenuManager* m_menus = nullptr;
    KyMenuGamePad m_sharedPad;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<FakeProfiles> m_profiles;
    std::unique_ptr<KyGameUserJoinMonitor> m_monitor;
    std::vector<std::unique_ptr<KyGameUserProfile>> m_ownedProfiles;
};
}  // namespace KyJoinTest
