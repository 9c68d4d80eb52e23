// The online status bar on the shipped clip: its status by the session's
// state, the running session's privacy every other 2 s, the join code masked
// for streamers with its hint cycle, and a click that copies the real code;
// and the pause menu that shows it only while a session runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyOnlineStatusBarMenuItem.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// The session as the bar reads it.
class StatusBarSessions : public KyGameSessionManagerBase
{
public:
    explicit StatusBarSessions(KyGameUserManagerBase* users) : KyGameSessionManagerBase(users) {}
    // The overrides return the plain fields below, so a test changes the session by assigning them
    // and the bar sees it at its next read.
    bool IsNetworkSessionActive() const override { return m_active; }
    bool IsNetworkHost() const override { return m_host; }
    bool IsPrivateSession() const override { return m_private; }
    uint32_t GetJoinCode() const override { return m_code; }

    bool m_active = false;
    bool m_host = false;
    bool m_private = false;
    uint32_t m_code = 0;
};

// The clipboard writer gets the text and no context pointer, so the copy lands in a global. SetUp
// clears it, or one test's copy would show up in the next.
std::string g_copied;
bool CopyToTestClipboard(const char* text)
{
    g_copied = text;
    return true;
}

// Fixture with a bar of its own, fed by the fake session and ticked by hand. The bar reads the
// users, the session, the menus and the preferences through pointers, so these have to outlive it;
// the order in TearDown follows from that.
class KyOnlineStatusBarTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        // Goes past KyGlyphDataFixture's own SetUp to the base fixture, since the resources are
        // set up here from the shipped data folder.
        KyMenuTest::MenuFixture::SetUp();
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::InitPools(4096);
        // Has to come before the bar is made: its clip is found in this animation file.
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_menus = KyMenuManager::GetInstance();
        m_menus->SetUserList(&m_users);
        m_sessions = std::make_unique<StatusBarSessions>(&m_users);
        m_bar = new KyOnlineStatusBarMenuItem(&m_users, m_sessions.get(), m_menus, &m_preferences);
        // The fixture's own reference, given back by Release in TearDown. It keeps the bar valid
        // across the Destroy call before it.
        m_bar->AddRef();
        g_copied.clear();
        KyOnlineStatusBarMenuItem::SetClipboardWriter(&CopyToTestClipboard);
    }
    void TearDown() override
    {
        // The writer is set on the class and not on one bar, so it would stay in place for later
        // tests.
        KyOnlineStatusBarMenuItem::SetClipboardWriter(nullptr);
        m_bar->Destroy();
        m_bar->Release();
        KyMenuManager::DestroyInstance();
        KyGlyphDataFixture::TearDown();
        // The session was built on m_users, so it goes before the users are released.
        m_sessions.reset();
        m_users.ReleaseUsers();
    }
    // Ticks the bar for the seconds, a frame at a time.
    void Run(float seconds)
    {
        // The small slack absorbs the rounding of the summed steps. Sixty additions of 1/60 can
        // end just under 1.0, and a 61st frame would then run.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 1.0f / 60.0f)
            m_bar->Tick(1.0f / 60.0f);
    }
    KyMovieClipRef Child(const char* path) const { return m_bar->GetImage()->GetClip()->GetChildByPath(path); }
    std::string StatusFrameLabel() const
    {
        KyStringFixed<64> label;
        Child("status").GetCurrentFrameLabel(label);
        return label.CStr();
    }
    void HideCode(bool hide) { m_preferences.GetSharedPreferences().m_hideJoinCode = hide ? 1 : 0; }

    KyGameUserManager m_users;
    KyGamePreferencesManager m_preferences;
    std::unique_ptr<StatusBarSessions> m_sessions;
    KyMenuManager* m_menus = nullptr;
    KyOnlineStatusBarMenuItem* m_bar = nullptr;
};
}  // namespace

TEST_F(KyOnlineStatusBarTest, TheStatusFollowsTheSessionAndARunningOneAlternatesWithItsPrivacy)
{
    ASSERT_NE(m_bar->GetImage()->GetClip(), nullptr) << "online.status.bar ships in anim/ui";
    m_bar->SetLayout(KyOnlineStatusBarMenuItem::kLayoutPause);
    ASSERT_TRUE(Child("status.onlinestatus").IsValid());
    ASSERT_TRUE(Child("code").IsValid());
    // The layout decides where the code sits, so SetLayout has to come before this check.
    EXPECT_FLOAT_EQ(m_bar->GetJoinCodeDisplay()->GetCodeOffsetX(), 96.0f) << "from \"code\" to \"code_right\"";

    // One state of the session, how long it has run, and what the bar must then show. The text
    // changes every 2 s: after 1 s it is the status, after 3 s the privacy, after 5 s the status
    // again. The label stays that of the status throughout.
    struct Case
    {
        bool active, host, isPrivate;
        float seconds;
        const char* label;
        const char* key;
    };
    const Case cases[] = {
        {false, false, false, 1.0f, "disconnected", "ksiOnlineStatusBarDisconnected"},
        {true, false, false, 1.0f, "connected", "ksiOnlineStatusBarConnected"},
        {true, true, false, 1.0f, "hosting", "ksiOnlineStatusBarHosting"},
        {true, true, false, 3.0f, "hosting", "ksiPublic"},
        {true, true, true, 3.0f, "hosting", "ksiPrivate"},
        {true, true, true, 5.0f, "hosting", "ksiOnlineStatusBarHosting"},
        {true, false, true, 3.0f, "connected", "ksiPrivate"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.label) + " after " + std::to_string(c.seconds) + " s");
        // Offline resets the status's timer.
        m_sessions->m_active = false;
        // One frame is enough for the bar to notice that the session is off. Without it the 3 s of
        // the fourth case would be added to the 1 s of the third.
        Run(1.0f / 60.0f);
        m_sessions->m_active = c.active;
        m_sessions->m_host = c.host;
        m_sessions->m_private = c.isPrivate;
        Run(c.seconds);
        EXPECT_STREQ(m_bar->GetStatusLabel(), c.label);
        EXPECT_STREQ(m_bar->GetStatusKey(), c.key);
        // Read from the clip itself, so it also catches a bar that knows its status but did not
        // move the lamp's frame.
        EXPECT_EQ(StatusFrameLabel(), c.label) << "the lamp shows the status";
    }
}

TEST_F(KyOnlineStatusBarTest, AStreamersCodeIsMaskedWithAHintCycleAndShownInClearOtherwise)
{
    m_bar->SetLayout(KyOnlineStatusBarMenuItem::kLayoutPause);
    KyOnlineStatusBarMenuItem::JoinCodeDisplay* display = m_bar->GetJoinCodeDisplay();
    m_bar->SetJoinCode("BX7QKA");

    HideCode(false);
    display->SetHintsEnabled(true);
    // The two ticks add up to 7 s, past the 5 s at which a masked code's line would change. A code
    // shown in clear has no cycle, even with the hints on.
    for (float t : {1.0f, 6.0f})
    {
        display->Tick(t);
        EXPECT_TRUE(display->IsRevealed());
        EXPECT_STREQ(display->GetLineKey(), "ksiJoinCodeLabel");
    }

    // Masked: the line cycles through the label, the reveal glyph and the
    // copy hint while the bar's menu is on top, and stays the label otherwise.
    HideCode(true);
    m_bar->SetJoinCode("");
    m_bar->SetJoinCode("BX7QKA");  // a new code after none restarts the cycle
    // A single frame applies the mask and puts the clock slightly past zero. The 5 s ticks that
    // follow then land just behind the steps at 5, 10 and 15 s and not right on them.
    display->Tick(1.0f / 60.0f);
    EXPECT_FALSE(display->IsRevealed()) << "nobody holds the right bumper";
    EXPECT_STREQ(display->GetLineKey(), "ksiJoinCodeLabel");
    display->Tick(5.0f);
    EXPECT_TRUE(display->IsRevealHintShown());
    // The line falls back at once, without a tick. The cycle keeps its place: 5 s after the hints
    // return comes the copy hint, not the reveal hint again.
    display->SetHintsEnabled(false);
    EXPECT_STREQ(display->GetLineKey(), "ksiJoinCodeLabel") << "no hints under another menu";
    EXPECT_FALSE(display->IsRevealHintShown());
    display->SetHintsEnabled(true);
    display->Tick(5.0f);
    EXPECT_STREQ(display->GetLineKey(), "ksiCopyJoinCode");
    // Only passing through an empty code restarts the cycle, as was done above; the line here
    // stays at its third step.
    m_bar->SetJoinCode("ZZ99AA");  // one code for another keeps the cycle
    EXPECT_STREQ(display->GetLineKey(), "ksiCopyJoinCode");
    display->Tick(5.0f);
    EXPECT_STREQ(display->GetLineKey(), "ksiJoinCodeLabel") << "15 s later the cycle begins again";
}

TEST_F(KyOnlineStatusBarTest, AClickOnTheMaskedCodeCopiesTheRealCodeAndSaysSoForTwoSeconds)
{
    m_bar->SetLayout(KyOnlineStatusBarMenuItem::kLayoutPause);
    HideCode(true);
    m_bar->SetJoinCode("BX7QKA");
    KyOnlineStatusBarMenuItem::JoinCodeDisplay* display = m_bar->GetJoinCodeDisplay();
    // Where drawing puts the code's area: around the "code" clip.
    Math::KyVector3 code;
    Child("code").GetWorldPosition(code);
    // Nothing is drawn in this test, so the area is placed by hand. Both taps are measured from
    // the same point: 48 to the right is inside, 140 is outside.
    display->SetHitArea(code.x, code.y);
    KyInputEvent tap{};
    tap.m_x = code.x + 48.0f;
    tap.m_y = code.y;
    KyInputEvent miss{};
    miss.m_x = code.x + 140.0f;
    miss.m_y = code.y;

    // A tap beside the code is not taken and copies nothing, so it remains free for others.
    EXPECT_FALSE(m_bar->OnGestureTapLeft(0, miss));
    EXPECT_TRUE(g_copied.empty());
    EXPECT_TRUE(m_bar->OnGestureTapLeft(0, tap));
    EXPECT_EQ(g_copied, "BX7QKA") << "the real code, not the mask";
    EXPECT_FALSE(display->IsRevealed());
    EXPECT_STREQ(display->GetLineKey(), "ksiCopiedJoinCode");
    // 1.9 s and then 0.2 s more bracket the 2 s of the message: still there at 1.9, gone at 2.1.
    display->Tick(1.9f);
    EXPECT_STREQ(display->GetLineKey(), "ksiCopiedJoinCode");
    display->Tick(0.2f);
    EXPECT_STREQ(display->GetLineKey(), "ksiJoinCodeLabel");

    // With no code a click is only taken.
    g_copied.clear();
    m_bar->SetJoinCode("");
    // The same tap as before is still handled, though there is nothing to copy.
    EXPECT_TRUE(m_bar->OnGestureTapLeft(0, tap));
    EXPECT_TRUE(g_copied.empty());
}

TEST_F(KyOnlineStatusBarTest, ThePauseMenuShowsTheBarWithTheSessionsCodeOnlyWhileASessionRuns)
{
    ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(&m_users, nullptr), 0));
    // This menu brings its own bar, separate from m_bar, but reads the same fake session and
    // preferences.
    auto* pause = new KyPauseMenu(&m_users, nullptr, m_menus, m_sessions.get(), nullptr, &m_preferences);
    ASSERT_TRUE(m_menus->RegisterMenu("PauseMenu", pause, 0));
    // Looks through the direct children of the root view only and returns the first bar. It is
    // called after the menu is pushed in each round, so no pointer is kept from one showing to the
    // next.
    auto findBar = [&]() -> KyOnlineStatusBarMenuItem* {
        for (KyDisplayNodeObject* node = pause->GetRootView()->GetFirstChild(); node != nullptr;
             node = node->GetNextSibling())
            if (auto* bar = KyDynamicCast<KyOnlineStatusBarMenuItem>(node))
                return bar;
        return nullptr;
    };
    // Both rounds use the same menu object, so the bar that was hidden offline has to appear when
    // the menu is shown again online.
    for (const bool online : {false, true})
    {
        SCOPED_TRACE(online ? "online" : "offline");
        m_sessions->m_active = online;
        m_sessions->m_code = online ? 12345u : 0u;
        m_menus->SetControllingUserIndex(0);
        m_menus->PushMenu("PauseMenu");
        // One tick between the push and the checks lets the menu and its bar take up the session's
        // state.
        m_menus->Tick(1.0f / 60.0f);
        ASSERT_TRUE(m_menus->IsMenuActive("PauseMenu"));
        KyOnlineStatusBarMenuItem* bar = findBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->IsVisible(), online);
        EXPECT_EQ(bar->GetLayout(), KyOnlineStatusBarMenuItem::kLayoutStaging);
        // Empty exactly when offline: code 0 gives no text, 12345 gives some. The encoded text
        // itself is not compared.
        EXPECT_EQ(std::string(bar->GetJoinCodeDisplay()->GetCode()).empty(), !online)
            << "the session's code, encoded for display";
        m_menus->RemoveMenu("PauseMenu");
        m_menus->Tick(1.0f / 60.0f);
    }
}
