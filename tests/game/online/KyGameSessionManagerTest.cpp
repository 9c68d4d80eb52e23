// The game's session manager: lobby game settings and search filters, the
// data version id, game modes and override packages, the per-frame timers,
// the track requests, the profile messages and the errors shown.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/online/KyGameServices.h"
#include "game/online/IKyGameSessionHooks.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyMetricsManager.h"
#include "tests/game/online/KyJoinMonitorTestSupport.h"  // the game profile
#include "net/KyLargeTextMessage.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "tests/game/online/KySessionBaseTestSupport.h"

namespace
{
// The network system as the game's manager uses it: the session's current
// properties, the roles, the join-code refreshes and the private flag.
class GameSessionFakeNet : public KySessionBaseFakeNet
{
public:
    // The fake owns m_current from here until its destructor releases it. Member initialisers run
    // before this body, so Create is handed a null pointer although the member is declared further
    // down.
    GameSessionFakeNet() { PlatformKyNetSessionProps::Create(m_current); }
    ~GameSessionFakeNet() override { m_current->Release(); }
    // Switching m_withProps off imitates a session without properties, while the object stays
    // alive and keeps its contents for when it is switched on again.
    IKyNetSessionProps* GetSessionProps() override { return m_withProps ? m_current : nullptr; }
    bool DefineRole(int32_t index, const char* name, int32_t value) override
    {
        // Joined into one string as index, name and value, so that a whole call can be compared at
        // once.
        m_roles.push_back(std::to_string(index) + " " + name + " " + std::to_string(value));
        return true;
    }
    int32_t RefreshJoinCode(int32_t code) override
    {
        m_refreshes.push_back(code);
        return 0;
    }
    int32_t SetSessionProp(uint32_t id, int32_t value) override
    {
        m_sessionProps.push_back({id, value});
        return 0;
    }

    IKyNetSessionProps* m_current = nullptr;
    bool m_withProps = true;
    std::vector<std::string> m_roles;
    std::vector<int32_t> m_refreshes;
    std::vector<std::pair<uint32_t, int32_t>> m_sessionProps;
};

// What the manager asked of the profiles, the notifications and the error handler.
class RecordingHooks : public IKyGameSessionHooks
{
public:
    void SendLocalProfilesToUser(KyGameUser* user) override { m_calls.push_back(Name("send-local", user)); }
    // Just the sender's index and the message size are recorded; the bytes belong to the caller
    // and are not kept.
    void HandleProfileMessage(KyGameUser* user, const uint8_t*, uint32_t size) override
    {
        m_calls.push_back(Name("profile", user) + " " + std::to_string(size));
    }
    void MarkProfileFromSession(KyGameUserProfile*) override { m_calls.push_back("mark"); }
    void SendProfile(KyGameUser* user) override { m_calls.push_back(Name("send", user)); }
    void BroadcastChangedLocalProfiles(KyGameUser* user, bool force) override
    {
        m_calls.push_back(Name("broadcast", user) + (force ? " forced" : ""));
    }
    void ShowNotification(int32_t id) override { m_calls.push_back("notice " + std::to_string(id)); }
    void RequestError(int32_t kind, int32_t argument) override
    {
        m_calls.push_back("error " + std::to_string(kind) + " " + std::to_string(argument));
    }
    static std::string Name(const char* what, const KyGameUser* user)
    {
        // A null user is recorded as -9 rather than dereferenced, so an unexpected call shows up
        // in the list.
        return std::string(what) + " " + std::to_string(user != nullptr ? user->GetSessionPlayerIndex() : -9);
    }
    std::vector<std::string> m_calls;
};

// Global because the track request factory is a plain function without an object argument. It
// outlives the fixture, so SetUp empties it for each test.
std::vector<std::pair<uint64_t, bool>> g_trackRequests;
KyGameWebService::Call RecordTrackRequest(uint64_t id, bool first)
{
    g_trackRequests.push_back({id, first});
    return KyGameWebService::Call();
}

class GameSessionManagerTest : public KySessionBaseFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the manager is then given the fake network, the hooks
        // and the factory before a test body runs.
        KySessionBaseFixture::SetUp();
        g_trackRequests.clear();
        m_game.Initialize(&m_net);
        m_game.SetHooks(&m_hooks);
        m_game.SetTrackRequestFactory(&RecordTrackRequest);
    }
    // The manager's own properties exist once the session's were read.
    IKyNetSessionProps* OwnProps()
    {
        m_game.NotifyUpdatedSessionProperties();
        return m_game.GetProperties();
    }
    void ReceiveHere(IKyNetPlayer* from, const std::vector<uint8_t>& bytes)
    {
        // Goes straight into m_game, not the base fixture's m_session, with no receiver given.
        m_game.NotifyDataReceived(from, nullptr, bytes.data(), uint32_t(bytes.size()));
    }
    bool Logged(int32_t level, const std::string& text) const
    {
        // Level and text must match exactly, including a trailing newline where the message has
        // one.
        for (const auto& line : m_log.m_lines)
            if (line.level == level && line.text == text)
                return true;
        return false;
    }
    static int32_t Prop(const IKyNetSessionProps* props, const char* name)
    {
        // Starts at a value the tests never write, so that a missing property is not mistaken for
        // one holding 0, provided the lookup leaves its output alone when the name is absent.
        int32_t value = -12345;
        props->GetIntPropByName(name, value);
        return value;
    }
    std::vector<uint8_t> SentOfType(uint8_t type) const
    {
        // Returns the first message of the type, or an empty vector if there is none, so callers
        // check the size before they index into it.
        for (const KyFakeSend& send : m_sent)
            if (KyGameSessionMessageDefs::ReadType(send.bytes.data()) == type)
                return send.bytes;
        return {};
    }
    size_t CountSent(uint8_t type) const
    {
        size_t count = 0;
        for (const KyFakeSend& send : m_sent)
            count += KyGameSessionMessageDefs::ReadType(send.bytes.data()) == type ? 1 : 0;
        return count;
    }
    // This machine hosts a running session with its local player 0.
    KyFakeNetPlayer* HostInSession()
    {
        m_net.m_inSession = 1;
        m_net.m_state = KYNET_STATE_SESSION_PLAYING;
        KyFakeNetPlayer* mine = AddLocalPlayer(0);
        // The track requests are keyed by this id, so it has to differ from that of any second
        // player a test adds.
        mine->m_onlineId = 0x1100000000000001ull;
        SignIn(0);
        Local(0)->SetNetworkPlayer(mine);
        Local(0)->SetSessionPlayerIndex(0);
        return mine;
    }

    // Hides the base fixture's member of the same name: tests of this class reach this fake, while
    // the base class's own helpers still use theirs.
    GameSessionFakeNet m_net;
    RecordingHooks m_hooks;
    KyMetricsManager m_metrics{&m_users};
    // Declared last because it takes the address of m_metrics. Members are destroyed in reverse
    // order, so the manager goes before the fakes it points to.
    KyGameSessionManager m_game{&m_users, &m_metrics};
};

TEST_F(GameSessionManagerTest, SettingsAreWrittenAsFourPropertiesWithTheirSearchFilters)
{
    const struct
    {
        uint32_t joinCode;
        bool isPrivate;
        // The compare operator carries the choice. Join code 4242 gives value 4242 with operator
        // 1, and code 0 gives 0 with operator 2. The private filter's value is 0 in both rows; a
        // public game uses operator 2 and a private one operator 1.
        int32_t joinFilter, joinKind, privateFilter, privateKind;
    } cases[] = {
        {4242, false, 4242, 1, 0, 2},
        {0, true, 0, 2, 0, 1},
    };
    for (const auto& c : cases)
    {
        IKyNetSessionProps* props = nullptr;
        PlatformKyNetSessionProps::Create(props);
        // No properties are passed, so the code goes into the manager's settings alone and reaches
        // props through WriteGameSettings.
        m_game.OnJoinCodeAssigned(c.joinCode, nullptr);
        // GetSettings returns a const reference to the manager's own record, so the cast changes
        // what the next call writes.
        const_cast<KyGameSessionSettingsRecord&>(m_game.GetSettings()).m_private = c.isPrivate;
        m_game.WriteGameSettings(props, 0, 2, 0, false, 777);

        // Asserted, because the loop below reads four properties by position.
        ASSERT_EQ(props->GetIntPropCount(), 4u);
        const char* names[4] = {"gamemode", "versionid", "joincode", "private"};
        KyStringFixed<64> name;
        for (uint32_t i = 0; i < 4; ++i)
        {
            props->GetIntPropName(i, name);
            EXPECT_STREQ(name.CStr(), names[i]) << "property " << i;
        }
        EXPECT_EQ(Prop(props, "gamemode"), 0) << "no mode chosen: the only one";
        EXPECT_STREQ(props->GetName(), "Default");
        EXPECT_EQ(Prop(props, "versionid"), 777);
        EXPECT_EQ(Prop(props, "joincode"), int32_t(c.joinCode));
        EXPECT_EQ(Prop(props, "private"), c.isPrivate ? 1 : 0);
        EXPECT_EQ(props->GetVisibility(), 2u);
        EXPECT_EQ(props->GetMaxSlots(), 4u);

        ASSERT_EQ(props->GetSearchAttributeCount(), 4u);
        const KyNetSearchAttribute* filters = props->GetSearchAttributes();
        EXPECT_STREQ(filters[0].name.CStr(), "gamemode");
        EXPECT_EQ(filters[0].compareOperator, 1);
        EXPECT_STREQ(filters[1].name.CStr(), "versionid");
        // The property holds the 777 passed in, but the filter holds this machine's own id, so a
        // search looks for games that match the local data.
        EXPECT_EQ(filters[1].value, m_game.GetLocalVersionId());
        EXPECT_EQ(filters[1].compareOperator, 1);
        EXPECT_STREQ(filters[2].name.CStr(), "joincode");
        EXPECT_EQ(filters[2].value, c.joinFilter);
        EXPECT_EQ(filters[2].compareOperator, c.joinKind);
        EXPECT_STREQ(filters[3].name.CStr(), "private");
        EXPECT_EQ(filters[3].value, c.privateFilter);
        EXPECT_EQ(filters[3].compareOperator, c.privateKind);
        // Balances the Create of this row.
        props->Release();
    }
    EXPECT_EQ(m_log.Errors(), 0);
}

TEST_F(GameSessionManagerTest, TheVersionIdFollowsTheOverridePackageAndTheLoadedDesignData)
{
    const int32_t plain = m_game.GetLocalVersionId();
    // A second manager without a metrics manager, never initialized, gets the same id, so the id
    // does not depend on either.
    KyGameSessionManager other(&m_users, nullptr);
    EXPECT_EQ(other.GetLocalVersionId(), plain) << "same package, same data: same id";

    // Phase 3 is the one that makes a package current, and it does so for m_game alone; the other
    // manager stays on package 0.
    m_game.ApplyOverridePackage(0, 7, 3);
    const int32_t withPackage = m_game.GetLocalVersionId();
    EXPECT_NE(withPackage, plain);

    KyEngineVerifyLoadData::Create();
    tinyxml2::XMLDocument document;
    document.Parse("<guns><gun name=\"laser\"/></guns>");
    KyEngineVerifyLoadData::RegisterXML("armory", document);
    // This manager still has no override package, so the new id comes from the design data alone.
    // It also shows that the id follows data registered after the first call.
    EXPECT_NE(other.GetLocalVersionId(), plain) << "other design data: another id";
    // The registered data is static and would otherwise carry over into later tests.
    KyEngineVerifyLoadData::Destroy();
}

// Lobby data read from the session: a missing key reads as none, never as
// the key read before it.
TEST_F(GameSessionManagerTest, ReadingSettingsResetsEachValueFirst)
{
    IKyNetSessionProps* own = OwnProps();
    (void)own;
    const struct
    {
        std::vector<std::pair<const char*, int32_t>> props;
        // Mode 0 is the one valid mode here; a missing key, 7 and -5 all read as -1.
        int32_t mode;
        uint32_t joinCode;
        // A stored value of 2 reads as true, just as 1 does.
        bool isPrivate;
    } cases[] = {
        {{{"gamemode", 0}, {"joincode", 99}, {"private", 1}}, 0, 99, true},
        {{{"gamemode", 0}, {"joincode", 99}}, 0, 99, false},
        {{{"gamemode", 0}, {"private", 1}}, 0, 0, true},
        {{{"joincode", 5}}, -1, 5, false},
        {{{"gamemode", 7}, {"private", 2}}, -1, 0, true},
        {{{"gamemode", -5}}, -1, 0, false},
        {{}, -1, 0, false},
    };
    // The rows share one manager and their order matters. The first leaves code 99 and a private
    // game; the second drops the private key, the third the join code, so a value that was not
    // reset would still show.
    for (const auto& c : cases)
    {
        // The count is set to the row's own size, so the properties of a longer row before it are
        // cut off.
        m_net.m_current->SetIntPropCount(uint32_t(c.props.size()));
        for (size_t i = 0; i < c.props.size(); ++i)
            m_net.m_current->SetIntProp(uint32_t(i), c.props[i].first, c.props[i].second);
        m_game.ReadGameSettings();
        EXPECT_EQ(m_game.GetSettings().m_gameMode, c.mode);
        EXPECT_EQ(m_game.GetSettings().m_joinCode, c.joinCode);
        EXPECT_EQ(m_game.GetSettings().m_private, c.isPrivate);
    }
    m_net.m_withProps = false;
    m_game.ReadGameSettings();
    EXPECT_TRUE(m_log.HasError("Default", "NULL pNetSessionProps detected!"));
    // Without Initialize there is no network system at all, which is reported with a different
    // message than a session without properties.
    KyGameSessionManager offline(&m_users, nullptr);
    offline.ReadGameSettings();
    EXPECT_TRUE(m_log.HasError("Default", "NULL Pointers detected!"));
}

TEST_F(GameSessionManagerTest, GameModeChangesNeedTheSessionAndIgnoreTheSameMode)
{
    KyGameSessionManager offline(&m_users, nullptr);
    EXPECT_FALSE(offline.ApplyGameModeChange(0)) << "no network system";
    // Before the session has properties (hosting begins) the mode is kept
    // for them, without an error.
    m_net.m_withProps = false;
    // Succeeds although there is nothing to write to: the mode waits in the settings record.
    EXPECT_TRUE(m_game.ApplyGameModeChange(0));
    m_net.m_withProps = true;
    EXPECT_EQ(m_log.Errors(), 0);
    EXPECT_TRUE(Logged(kLogStatus, "No session properties yet: mode 0 applies when they are written"));
    EXPECT_EQ(m_game.GetSettings().m_gameMode, 0);

    IKyNetSessionProps* current = m_net.m_current;
    current->SetIntPropCount(1);
    current->SetIntProp(0, "gamemode", 0);
    // The record already holds mode 0, yet reading it from the session still applies it, which
    // gives the properties their name and four slots.
    m_game.ReadGameSettings();  // the session's mode 0 is applied
    ASSERT_EQ(m_game.GetSettings().m_gameMode, 0);
    EXPECT_STREQ(current->GetName(), "Default");
    EXPECT_EQ(current->GetMaxSlots(), 4u);
    // A marker: applying the mode again would put "Default" back. The roles are emptied for the
    // same purpose.
    current->SetName("changed");
    m_net.m_roles.clear();
    // A repeated mode counts as success, although it is ignored.
    EXPECT_TRUE(m_game.ApplyGameModeChange(0));
    EXPECT_TRUE(Logged(kLogStatus, "Ignoring game mode change request since it is the same: mode: 0"));
    EXPECT_STREQ(current->GetName(), "changed") << "nothing changes";
    EXPECT_TRUE(m_net.m_roles.empty());
}

TEST_F(GameSessionManagerTest, OverridePackagePhasesAreAnnouncedAndTheLastOneActivates)
{
    struct Heard
    {
        std::vector<std::vector<int32_t>> calls;
        static void Record(void* self, int32_t value, int32_t id, int32_t phase)
        {
            static_cast<Heard*>(self)->calls.push_back({value, id, phase});
        }
    } heard;
    m_game.GetOverridePackageList().Add(&Heard::Record, &heard);
    EXPECT_EQ(m_game.GetDataVersion(), 59u);
    EXPECT_EQ(m_game.GetNetworkVersion(), 59u);
    // Emptied so that the check after the loop sees just what the loop logged.
    m_log.m_lines.clear();

    // Package 0 is current at the start, so asking for it again is ignored in all five phases,
    // including the one that activates.
    for (int32_t phase = 0; phase <= 4; ++phase)
        m_game.ApplyOverridePackage(1, 0, phase);
    EXPECT_TRUE(heard.calls.empty()) << "the current package: nothing in any phase";
    EXPECT_TRUE(m_log.m_lines.empty()) << "and nothing logged";

    m_game.ApplyOverridePackage(1, 7, 1);
    m_game.ApplyOverridePackage(1, 7, 2);
    EXPECT_EQ(m_game.GetOverridePackageId(), 0u);
    // Phase 4 comes while package 7 is not yet current, and it is neither announced nor activates
    // anything; the list heard below holds phases 1 to 3 alone.
    m_game.ApplyOverridePackage(1, 7, 4);
    m_game.ApplyOverridePackage(1, 7, 3);
    EXPECT_EQ(m_game.GetOverridePackageId(), 7u);
    // Package 7 is current by now, so this call is silent even with a different first value.
    m_game.ApplyOverridePackage(2, 7, 3);
    EXPECT_EQ(heard.calls, (std::vector<std::vector<int32_t>>{{1, 7, 1}, {1, 7, 2}, {1, 7, 3}}));
    EXPECT_TRUE(Logged(kLogStatus, "Preparing to apply override package 7 (previously 0)"));
    EXPECT_TRUE(Logged(kLogStatus, "Applying override package 7 (previously 0)"));
    EXPECT_TRUE(Logged(kLogStatus, "Completing application of override package 7 (previously 0)"));
    // The listener points to a local variable, while m_game lives on after the test body.
    m_game.GetOverridePackageList().Remove(&Heard::Record, &heard);
}

TEST_F(GameSessionManagerTest, TicksStepReplicationAtSixtyPerSecondAndCarryTheRest)
{
    const KyGameSessionReplicationManager* replication = m_game.GetReplicationManager();
    m_game.Update(0.0f);  // the first update's start-up second
    // Taken after the start-up second, which by itself advances many frames.
    const uint32_t start = replication->GetNetworkFrame();
    m_game.Update(0.01f);
    EXPECT_EQ(replication->GetNetworkFrame(), start) << "0.01 s is less than a step";
    m_game.Update(0.01f);
    EXPECT_EQ(replication->GetNetworkFrame(), start + 1) << "the carried 0.01 s completes one";
    // A step is 1/60 s, about 0.0167 s. The 0.02 s so far made one step and left 0.0033 s; with
    // 0.05 s that is 0.0533 s, enough for three more, four in total.
    m_game.Update(0.05f);
    EXPECT_EQ(replication->GetNetworkFrame(), start + 4);
}

TEST_F(GameSessionManagerTest, TheHostResendsThePauseValueEveryTenSeconds)
{
    HostInSession();
    m_game.SetPauseState(1);
    m_game.Update(0.0f);
    // Ten updates of one second are not enough; the message goes out with the next update, however
    // short.
    for (int i = 0; i < 10; ++i)
        m_game.Update(1.0f);
    EXPECT_EQ(CountSent(56), 0u) << "not before 10 s have passed";
    m_game.Update(0.5f);
    ASSERT_EQ(CountSent(56), 1u);
    const std::vector<uint8_t> message = SentOfType(56);
    ASSERT_EQ(message.size(), 12u);
    // The pause value follows the first eight of the message's twelve bytes.
    EXPECT_EQ(message[8], 1);
    // The wait starts over after a send: ten one-second updates again bring nothing, and the
    // eleventh sends.
    for (int i = 0; i < 10; ++i)
        m_game.Update(1.0f);
    EXPECT_EQ(CountSent(56), 1u);
    m_game.Update(1.0f);
    EXPECT_EQ(CountSent(56), 2u);

    // A session that ends takes the pause value with it.
    m_game.HandleNetworkErrorCode(KYNET_STATE_SESSION_PLAYING, KYNET_STATE_SESSION_ENDING, 0);
    EXPECT_EQ(m_game.GetPauseState(), 0);
}

TEST_F(GameSessionManagerTest, OnlyTheHostRefreshesANonZeroJoinCodeEvery120Seconds)
{
    HostInSession();
    IKyNetSessionProps* own = OwnProps();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(Prop(own, "joincode"), 0);
    m_game.Update(0.0f);
    // Longer than the 120 s interval, so a join code of 0 is what prevents the refresh.
    m_game.Update(121.0f);
    EXPECT_TRUE(m_net.m_refreshes.empty()) << "no join code";

    m_game.OnJoinCodeAssigned(4242, own);
    EXPECT_EQ(m_game.GetSettings().m_joinCode, 4242u);
    EXPECT_EQ(m_game.GetJoinCode(), 4242u);
    // The first refresh comes 0.1 s after the code is assigned, without another 120 s of waiting.
    m_game.Update(0.1f);
    EXPECT_EQ(m_net.m_refreshes, std::vector<int32_t>{4242});
    m_game.Update(119.0f);
    EXPECT_EQ(m_net.m_refreshes.size(), 1u);
    // 119 + 1.5 = 120.5 s since the last refresh, just over the interval.
    m_game.Update(1.5f);
    EXPECT_EQ(m_net.m_refreshes.size(), 2u);

    m_users.m_host = false;
    m_game.Update(121.0f);
    EXPECT_EQ(m_net.m_refreshes.size(), 2u) << "a client never refreshes";
    m_users.m_host = true;
    // The host role is restored and 121 + 1 = 122 s have passed since the last refresh, so the
    // in-session value 3 is what holds it back.
    m_net.m_inSession = 3;
    m_game.Update(1.0f);
    EXPECT_EQ(m_net.m_refreshes.size(), 2u) << "only in-session values 1 and 2";
    // Outside a session the getter answers 0 even before the code is cleared below.
    EXPECT_EQ(m_game.GetJoinCode(), 0u);

    // Clearing also writes 0 into the manager's own properties, where the assignment had put the
    // code.
    m_game.OnJoinCodeCleared();
    EXPECT_EQ(Prop(own, "joincode"), 0);
}

TEST_F(GameSessionManagerTest, EveryLocalPlayerIsTrackedOnce)
{
    KyFakeNetPlayer* mine = HostInSession();
    m_game.OnUserJoinedSession(Local(0));
    m_game.OnUserJoinedSession(Local(0));
    ASSERT_EQ(g_trackRequests.size(), 1u) << "a second join of the same id sends nothing";
    EXPECT_EQ(g_trackRequests[0].second, true) << "the first tracked player";

    KyFakeNetPlayer* second = AddLocalPlayer(1);
    // A different id makes this a new player to track, but no longer the first, so the request's
    // flag is false.
    second->m_onlineId = mine->m_onlineId + 1;
    SignIn(1);
    Local(1)->SetNetworkPlayer(second);
    m_game.OnUserJoinedSession(Local(1));
    ASSERT_EQ(g_trackRequests.size(), 2u);
    EXPECT_EQ(g_trackRequests[1].second, false);

    KyFakeNetPlayer* remote = SeatRemote(0, 2, false);
    remote->m_onlineId = 77;
    m_game.OnUserJoinedSession(Remote(0));
    EXPECT_EQ(g_trackRequests.size(), 2u) << "remote players are not tracked here";
    EXPECT_EQ(m_game.GetTrackedUserCount(), 2u);
    // Forgets the tracked users as well as their requests, so the count returns to 0.
    m_game.ReleaseTrackUserRequests();
    EXPECT_EQ(m_game.GetTrackedUserCount(), 0u);
}

TEST_F(GameSessionManagerTest, OnlyTheConnectionErrorIsShownToThePlayer)
{
    m_game.SetPendingNetworkError(12);
    m_game.DisplayNetworkError();
    EXPECT_TRUE(m_hooks.m_calls.empty());
    // The newline belongs to the logged text, and the comparison needs it.
    EXPECT_TRUE(Logged(kLogWarning, "Unhandled network error for display: 12\n"));
    m_game.SetPendingNetworkError(10);
    m_game.DisplayNetworkError();
    // Pending error 10, the one a lost connection leaves, becomes kind 4 with argument 2.
    EXPECT_EQ(m_hooks.m_calls, std::vector<std::string>{"error 4 2"});
}

TEST_F(GameSessionManagerTest, ProfileMessagesReachTheProfilesAndThenTheDispatcher)
{
    HostInSession();
    KyFakeNetPlayer* remote = SeatRemote(0, 1, false);
    KyGameUserProfile profile;
    profile.SetValid(true);
    // Starts unchanged, so that the flag found set at the end must come from message 49.
    profile.SetDirty(false);
    // The user keeps a bare pointer to this local profile, so it is taken away again before the
    // test ends.
    Local(0)->m_profile = &profile;

    struct Counter
    {
        int count = 0;
        static bool Handle(void* self, const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
        {
            ++static_cast<Counter*>(self)->count;
            return true;
        }
    } dispatched;
    for (uint8_t type : {41, 42, 48, 49})
        m_game.GetDispatcher()->AddHandler(type, &dispatched, &Counter::Handle);

    ReceiveHere(remote, KySessionBaseMessage(42, 8));  // a request that claims a body is dropped
    ReceiveHere(remote, KySessionBaseMessage(42, 4));
    ReceiveHere(remote, KySessionBaseMessage(41, KyGameSessionMessageDefs::GetMessageSize(41)));
    ReceiveHere(remote, KySessionBaseMessage(48, KyGameSessionMessageDefs::GetMessageSize(48)));
    ReceiveHere(remote, KySessionBaseMessage(49, KyGameSessionMessageDefs::GetMessageSize(49)));
    // Message 49 adds no entry, as it sets the profile's flag directly instead of calling a hook.
    EXPECT_EQ(m_hooks.m_calls, (std::vector<std::string>{"send-local 1", "profile 1 4", "mark"}));
    EXPECT_TRUE(profile.IsDirty()) << "message 49 flags the loaded profile changed";
    // Five messages came in, but the type 42 message with a body was dropped before the dispatcher
    // too.
    EXPECT_EQ(dispatched.count, 4) << "every type goes on to the dispatcher";
    Local(0)->m_profile = nullptr;
    for (uint8_t type : {41, 42, 48, 49})
        m_game.GetDispatcher()->RemoveHandler(type, &dispatched, &Counter::Handle);
}

// A profile travels as a large text message, longer than any fixed-size
// message: one of a real profile's size reaches the profiles, and only one
// longer than the large text message's capacity is dropped.
TEST_F(GameSessionManagerTest, AProfileLongerThanTheFixedSizeMessagesIsTaken)
{
    HostInSession();
    KyFakeNetPlayer* remote = SeatRemote(0, 1, false);
    // Text that does not compress, as a real profile's mix of values barely does.
    std::string text(1400, ' ');
    // A fixed seed gives the same text in every run; the unsigned multiplication wraps around by
    // definition.
    uint32_t seed = 12345;
    for (char& c : text)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly. The
        // remainder 0 to 89 plus 33 gives the printable characters 33 to 122.
        c = char(33 + (seed >> 24) % 90);
    }
    uint8_t* message = KyLargeTextMessage::Create(41, text.data(), uint32_t(text.size()));
    ASSERT_NE(message, nullptr);
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    // Guards the test's premise: had the text compressed to below the fixed limit, the delivery
    // below would prove nothing.
    ASSERT_GT(size, KyGameSessionMessageDefs::kLargestDefaultSize);
    m_game.NotifyDataReceived(remote, nullptr, message, size);
    KyLargeTextMessage::Destroy(message);
    EXPECT_EQ(m_hooks.m_calls, (std::vector<std::string>{"profile 1 " + std::to_string(size)}));

    // A header that names more than any profile can hold is dropped.
    std::vector<uint8_t> lying = KySessionBaseMessage(41, 2000);
    // The buffer stays at 2000 bytes; just the size in its header is raised to one more than the
    // capacity.
    KyGameSessionMessageDefs::WriteHeader(lying.data(), 41, KyLargeTextMessage::kMessageCapacity + 1);
    ReceiveHere(remote, lying);
    // Other types keep the fixed-size limit.
    ReceiveHere(remote, KySessionBaseMessage(48, KyGameSessionMessageDefs::kLargestDefaultSize + 4));
    // The one call is still the first profile's, so neither of the last two messages got through.
    EXPECT_EQ(m_hooks.m_calls.size(), 1u);
}

TEST_F(GameSessionManagerTest, ConnectedPeersExchangeProfiles)
{
    KyFakeNetPlayer* mine = HostInSession();
    (void)mine;
    KyGameUserProfile profile;
    profile.SetValid(true);
    Local(0)->m_profile = &profile;
    m_game.HandlePeerConnectedPlayer(Local(0));
    EXPECT_TRUE(m_hooks.m_calls.empty()) << "no remote player to send to";

    // The player who joins is told at once, before the users' next update
    // counts the remote players again.
    SeatRemote(0, 1, false);
    m_game.HandlePeerConnectedPlayer(Local(0));
    // The direction depends on who connected: a local player's profile is sent out, while a remote
    // player triggers a forced broadcast of the local profiles. A null user does nothing.
    m_game.HandlePeerConnectedPlayer(Remote(0));
    m_game.HandlePeerConnectedPlayer(nullptr);
    EXPECT_EQ(m_hooks.m_calls, (std::vector<std::string>{"send 0", "broadcast 1 forced"}));
    EXPECT_FALSE(profile.IsDirty());
    EXPECT_TRUE(Logged(kLogStatus, "Broadcasting profile to user index: 1"));
    Local(0)->m_profile = nullptr;

    // A user manager's request for a remote profile goes to that player alone.
    m_game.Update(0.0f);  // the first local player is cached by the update
    // Leaves the request below as the one message to be counted.
    m_sent.clear();
    const KyGameUserManager::OnHoldDelegates& delegates = m_users.GetOnHoldDelegates();
    ASSERT_NE(delegates.m_requestRemoteProfile, nullptr);
    // The delegate is a plain function, so the object stored beside it has to be passed back in.
    EXPECT_TRUE(delegates.m_requestRemoteProfile(delegates.m_object, Remote(0)));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].receiver, Remote(0)->GetNetworkPlayer());
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(m_sent[0].bytes.data()), 42);
    // A bare header, the same size that the receiving side accepts for type 42.
    EXPECT_EQ(m_sent[0].bytes.size(), 4u);
    EXPECT_EQ(m_sent[0].flags, 3u);
}

TEST_F(GameSessionManagerTest, SessionEventsReachTheirListeners)
{
    struct Count
    {
        int signOuts = 0;
        static void SignedOut(void* self) { ++static_cast<Count*>(self)->signOuts; }
    } count;
    m_game.GetSignOutList().Add(&Count::SignedOut, &count);
    m_game.NotifySignOut();
    EXPECT_EQ(count.signOuts, 1);
    m_game.GetSignOutList().Remove(&Count::SignedOut, &count);

    m_game.NotifyGameSessionReady();
    EXPECT_EQ(m_hooks.m_calls, std::vector<std::string>{"notice 194"});
    EXPECT_TRUE(m_game.SetPrivatePropValue(true));
    // Id 3 is also the position of "private" among the four properties that WriteGameSettings
    // writes.
    EXPECT_EQ(m_net.m_sessionProps, (std::vector<std::pair<uint32_t, int32_t>>{{3u, 1}}));
    KyGameSessionManager offline(&m_users, nullptr);
    EXPECT_FALSE(offline.SetPrivatePropValue(true));

    // The pointer is shared by the whole process, so it is saved here and put back at the end.
    KyGameSessionReplicationManager* published = KyGameServices::Get().m_replicationManager;
    ASSERT_NE(published, nullptr);
    m_game.SetSessionPaused(true);
    EXPECT_TRUE(m_game.IsSessionPaused());
    KyGameServices::Get().m_replicationManager = nullptr;
    // With no replication manager published the request is ignored, so the pause set above
    // remains.
    m_game.SetSessionPaused(false);
    EXPECT_TRUE(m_game.IsSessionPaused()) << "no replication manager: no session-wide pause";
    KyGameServices::Get().m_replicationManager = published;
}
}  // namespace
