/*
 * Plays both ends of a player profile exchange in one process. Two simulated machines each hold
 * their own users, preferences, dispatcher and recording session, and what one sends stays in its
 * outbox until Route hands it to the other. Code under test finds its machine through the global
 * KyGameServices, so a test activates a machine before acting as it, and delivering a message
 * leaves the receiving machine active. On this base the tests follow a profile from its text and
 * trailer into the remote copy, then cover requests, users on hold and the exchange handler that
 * runs over several updates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/profile/KyGameUserProfileExchangeHandler.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyProfileManagerTestSupport.h"
#include "net/KyLargeTextMessage.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
using namespace KyGameUserProfileUtils;

// The text of a profile message, split as a receiver splits it.
struct Split
{
    bool found;
    // Offset of the zero that ends the profile text, and so also the length of that text.
    uint32_t profile;
    // Offset of the zero that ends the preferences text; the trailer's digits start one byte
    // later.
    uint32_t end;
};
Split SplitOf(const std::string& text)
{
    Split split{false, 0, 0};
    split.found = FindProfileMessageSplit(text.data(), uint32_t(text.size()), split.profile, split.end);
    return split;
}

TEST(KyProfileMessageText, TheTrailerNamesTheProfileLength)
{
    // The profile takes bytes 0 to 6 with its zero at 7, the preferences take 8 to 11 with their
    // zero at 12, the digit 7 stands at 13 and the last zero at 14. The trailer therefore names
    // byte 7, and the split ends at 12.
    const std::string good = std::string("<user/>") + '\0' + "<p/>" + '\0' + "7" + '\0';
    const Split split = SplitOf(good);
    ASSERT_TRUE(split.found);
    EXPECT_EQ(split.profile, 7u);
    EXPECT_EQ(split.end, 12u);

    struct Case
    {
        const char* why;
        std::string text;
    };
    // Each row breaks one condition of the split. In these texts the zero before the digits is at
    // 12, so 13 points behind it although it is still inside the text, and 3 points at a letter of
    // the profile. Two zeros in a row leave an empty number, which must not be read as 0.
    const Case refused[] = {
        {"bare profile", std::string("<user/>") + '\0'},
        {"number not below L", std::string("<user/>") + '\0' + "<p/>" + '\0' + "99" + '\0'},
        {"number past the trailer's zero", std::string("<user/>") + '\0' + "<p/>" + '\0' + "13" + '\0'},
        {"byte P is no zero", std::string("<user/>") + '\0' + "<p/>" + '\0' + "3" + '\0'},
        {"no digits", std::string("<user/>") + '\0' + "<p/>" + '\0' + '\0'},
        {"a sign", std::string("<user/>") + '\0' + "<p/>" + '\0' + "-7" + '\0'},
        {"no zero in the last nine bytes", std::string("<user/>") + '\0' + "<prefs>  </prefs>" + '\0'},
        {"too short", std::string("7") + '\0'},
        {"no terminator", std::string("<user/>") + '\0' + "<p/>" + '\0' + "7"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(SplitOf(c.text).found) << c.why;
}

// The session of one simulated machine: what it sends goes to the router.
class RouterSession : public KyGameSessionManagerBase
{
public:
    using Deliver = std::function<void(IKyNetPlayer* receiver, const uint8_t* bytes, uint32_t size)>;
    bool IsNetworkSessionActive() const override { return true; }
    // A broadcast is recorded with a null receiver, which is how the tests tell it from a message
    // sent to one player.
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t flags) override
    {
        return Record(nullptr, message, flags);
    }
    bool SendMessageToPlayer(IKyNetPlayer*, IKyNetPlayer* receiver, const void* message, uint32_t flags) override
    {
        return Record(receiver, message, flags);
    }
    // Flags and type are noted before the failure check, so an attempted send shows in m_types
    // even when it fails, while m_outbox holds just the messages that count as sent. The bytes are
    // copied by the size in the message's own header, so the caller may free its buffer once the
    // call returns.
    bool Record(IKyNetPlayer* receiver, const void* message, uint32_t flags)
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        const uint32_t size = KyGameSessionMessageDefs::ReadSize(bytes);
        m_flags.push_back(flags);
        m_types.push_back(KyGameSessionMessageDefs::ReadType(bytes));
        if (m_fail)
            return false;
        m_outbox.push_back({receiver, std::vector<uint8_t>(bytes, bytes + size)});
        return true;
    }
    struct Sent
    {
        IKyNetPlayer* receiver;
        std::vector<uint8_t> bytes;
    };
    // Route empties this list, whereas m_flags and m_types keep growing for the whole test. A
    // check on the size of m_types therefore counts every send since the start, a check on
    // m_outbox only those not yet delivered.
    std::vector<Sent> m_outbox;
    std::vector<uint32_t> m_flags;
    std::vector<uint8_t> m_types;
    // Set by a test to make every later send report failure, until it is cleared again.
    bool m_fail = false;
};

// One machine: a local player with a profile at seat 0, the other machine's
// player as remote user 0 with a profile object of its own.
struct Machine
{
    // Both machines must describe the same two players. Id 1 sees id 2 as its remote player and
    // the other way round, and the host flag of the remote player is the opposite of the local
    // one.
    explicit Machine(uint64_t id, bool host, const char* local, const char* remote)
        : m_local(&m_sent, id, true, host, local), m_remote(&m_sent, id == 1 ? 2 : 1, false, !host, remote)
    {
        m_seats.m_profiles[0]->m_uuid.Create();
        // The host's profile holds 100 and the client's 200, so the currency found in a remote
        // copy shows whose profile arrived.
        m_seats.m_profiles[0]->m_currency = 100 * id;
        m_seats.User(0)->SetNetworkPlayer(&m_local);
        // Session indices are shared by both machines: the player with id 1 has index 0 and the
        // player with id 2 has index 1, whichever machine is asked. Local seat numbers differ from
        // this, as each machine seats its own player first.
        m_seats.User(0)->SetSessionPlayerIndex(id == 1 ? 0 : 1);
        KyGameUser* other = m_seats.m_users.GetRemoteGameUser(0);
        other->SetNetworkPlayer(&m_remote);
        other->SetSessionPlayerIndex(id == 1 ? 1 : 0);
        // The remote user points at a member of this struct, so a test can read directly what a
        // delivered message wrote.
        other->m_profile = &m_remoteCopy;
        m_seats.m_users.RecomputeHostFlag();
        m_session.SetDispatcher(&m_dispatcher);
    }
    // Members are destroyed in reverse order of declaration, so m_remoteCopy goes before m_seats.
    // Without this step the remote user would still point at a profile that no longer exists while
    // the seats are torn down.
    ~Machine()
    {
        m_seats.m_users.GetRemoteGameUser(0)->m_profile = nullptr;
        m_seats.m_users.GetRemoteGameUser(0)->SetNetworkPlayer(nullptr);
        m_seats.User(0)->SetNetworkPlayer(nullptr);
        m_session.SetDispatcher(nullptr);
    }
    // Must run before calls that take no session or user manager, such as
    // RequestChangedRemoteProfiles; otherwise they would act on whichever machine was active last.
    void Activate()
    {
        KyGameServices::Get().m_userManager = &m_seats.m_users;
        KyGameServices::Get().m_sessionManager = &m_session;
        KyGameServices::Get().m_preferences = &m_preferences;
    }
    KyGameUser* Remote() { return m_seats.m_users.GetRemoteGameUser(0); }
    KyGameUserProfile& Own() { return *m_seats.m_profiles[0]; }

    // Declared ahead of the two fake players because both are constructed with its address.
    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_local;
    KyFakeNetPlayer m_remote;
    KyProfileTestUsers m_seats{1};
    KyGameUserProfile m_remoteCopy;
    KyGamePreferencesManager m_preferences;
    KyGameSessionMessageDispatcher m_dispatcher;
    RouterSession m_session;
};

class KyProfileMessageExchangeTest : public ::testing::Test
{
protected:
    // Runs while the fixture's machines still exist, and clears the global pointers to them before
    // they are destroyed. The health percentage and the entity manager are global as well, so what
    // one test sets there must not reach the next.
    void TearDown() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
        KyGameServices::Get().m_preferences = nullptr;
        KyLargeTextMessage::ReleaseScratch();
        KyHealthComponent::SetDifficultyHealthPercent(2, 0.0f);
        KyGameEntityUtils::ClearPlayerCharacters();
        if (KyEntityMgr::PeekInstance() != nullptr)
            KyEntityMgr::DestroyInstance();
    }
    // Delivers what a machine sent to the other one, as its game messages
    // are routed there; the number delivered.
    int32_t Route(Machine& from, Machine& to)
    {
        // The outbox is emptied before delivery starts, so a second Route carries just what was
        // sent in between. Replies made during delivery land in the outbox of the receiver and
        // need a Route in the other direction.
        std::vector<RouterSession::Sent> outbox;
        outbox.swap(from.m_session.m_outbox);
        for (const RouterSession::Sent& sent : outbox)
        {
            // Handlers reached below may send replies through the global services, and those must
            // leave from the receiving machine. With an empty outbox this line is never reached
            // and the active machine stays as it was.
            to.Activate();
            const uint8_t* bytes = sent.bytes.data();
            const uint32_t size = uint32_t(sent.bytes.size());
            // Type 41 carries a profile and type 42 asks for profiles; both go straight to their
            // handling functions. Other types, such as the 148 of the exchange handler, go through
            // the dispatcher, where handlers are registered.
            switch (KyGameSessionMessageDefs::ReadType(bytes))
            {
            case 41:
                HandleProfileMessage(&to.m_seats.m_users, to.Remote(), bytes, size);
                break;
            case 42:
                SendLocalProfilesToUser(&to.m_seats.m_users, to.Remote());
                break;
            default:
                to.m_dispatcher.Dispatch(bytes, size, &to.m_remote, &to.m_local);
                break;
            }
        }
        return int32_t(outbox.size());
    }

    // The ids choose the seating and the currency in the Machine constructor, so the host has to
    // be 1 and the client 2.
    Machine m_host{1, true, "host", "client"};
    Machine m_client{2, false, "client", "host"};
};

TEST_F(KyProfileMessageExchangeTest, AProfileTravelsWithItsPreferencesAndTrailer)
{
    std::vector<char> text;
    ASSERT_TRUE(BuildProfileMessageText(m_host.Own(), 0, &m_host.m_preferences, text));
    const size_t p = std::strlen(text.data());
    const size_t s = std::strlen(text.data() + p + 1);
    // The digits begin behind two texts and two zeros, at p + s + 2. With the last zero the whole
    // text measures p + s + digits + 3 bytes; a profile of 7 and preferences of 4 bytes would give
    // 7 + 4 + 1 + 3 = 15.
    const std::string digits(text.data() + p + s + 2);
    EXPECT_EQ(digits, std::to_string(p));
    EXPECT_EQ(text.size(), p + s + digits.size() + 3);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(std::string(text.data(), 5), "<?xml");
    EXPECT_NE(std::string(text.data() + p + 1).find("preferences"), std::string::npos);

    // The first arrival fires both events, a later one only the first.
    int32_t received = 0, available = 0;
    // A listener gets a single context pointer, so the addresses of both counters are packed into
    // one heap object. It must outlive the registrations, which is why both lists are cleared
    // before it is deleted at the end.
    auto* counts = new std::pair<int32_t*, int32_t*>(&received, &available);
    m_client.m_seats.m_users.GetProfileReceivedListeners().Add(
        [](void* c, KyGameUser*) { ++*static_cast<std::pair<int32_t*, int32_t*>*>(c)->first; }, counts);
    m_client.m_seats.m_users.GetProfileAvailableListeners().Add(
        [](void* c, KyGameUser*) { ++*static_cast<std::pair<int32_t*, int32_t*>*>(c)->second; }, counts);
    m_host.Activate();
    ASSERT_TRUE(SendProfile(&m_host.m_session, &m_host.m_preferences, m_host.m_seats.User(0), nullptr));
    EXPECT_EQ(m_host.m_session.m_flags.back(), 3u);
    EXPECT_EQ(Route(m_host, m_client), 1);
    EXPECT_EQ(m_client.m_remoteCopy.m_currency, 100u);
    EXPECT_TRUE(m_client.m_remoteCopy.IsValid());
    // A received copy has to start out unchanged, since a changed copy is what makes a machine ask
    // the owner for the profile again.
    EXPECT_FALSE(m_client.m_remoteCopy.IsDirty());
    EXPECT_TRUE(m_client.Remote()->IsProfileReady());
    m_host.Own().m_currency = 321;
    m_host.Activate();
    SendProfile(&m_host.m_session, &m_host.m_preferences, m_host.m_seats.User(0), nullptr);
    Route(m_host, m_client);
    EXPECT_EQ(m_client.m_remoteCopy.m_currency, 321u);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(available, 1);
    m_client.m_seats.m_users.GetProfileReceivedListeners().Clear();
    m_client.m_seats.m_users.GetProfileAvailableListeners().Clear();
    delete counts;
}

// A client's character of the host's player is made as the level starts,
// before the host's profile reaches the client: it plays Normal until the
// profile lands, then takes the difficulty the host's player chose.
TEST_F(KyProfileMessageExchangeTest, ACharacterMadeBeforeItsUsersProfileTakesThatProfilesDifficulty)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(64);
    // Category 2 lowers the maximum by half here, so a character created with 108 must end at 108
    // * 0.5 = 54.
    KyHealthComponent::SetDifficultyHealthPercent(2, -50.0f);
    m_client.Activate();
    // The host's player as the client seats it: session index 0.
    const int32_t hostIndex = m_client.m_seats.m_users.GetGameUserIndex(m_client.Remote());
    ASSERT_GE(hostIndex, 0);
    auto* entity = new KyEntity();
    auto* control = new KyPlayerControlComponent();
    // The player index ties the character to the host's user on the client, and through that user
    // to the profile whose difficulty counts.
    control->SetPlayerIndex(hostIndex);
    entity->AddComponent(control);
    auto* health = new KyHealthComponent();
    health->SetCreationHealth(108.0f, 108.0f);
    entity->AddComponent(health);
    entity->InitializeComponents();
    // Health takes up the difficulty on a tick, not when the message arrives, so the test sends
    // this message once before and once after the delivery.
    auto postTick = [] {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(1.0f / 60.0f);
        tick.SetResult(true);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    };
    postTick();
    EXPECT_FLOAT_EQ(health->GetMaxHealth(), 108.0f) << "no profile yet: Normal";

    m_host.Own().SetDifficultyCategory(2);
    m_host.Activate();
    ASSERT_TRUE(SendProfile(&m_host.m_session, &m_host.m_preferences, m_host.m_seats.User(0), nullptr));
    ASSERT_EQ(Route(m_host, m_client), 1);
    ASSERT_EQ(m_client.m_remoteCopy.GetDifficultyCategory(), 2u);
    postTick();
    EXPECT_EQ(control->GetDifficultyCategory(), 2);
    EXPECT_FLOAT_EQ(health->GetMaxHealth(), 54.0f) << "the Insane maximum once the profile landed";
}

TEST_F(KyProfileMessageExchangeTest, ABrokenProfileLeavesTheCopyAsItWas)
{
    // 55 is neither machine's starting currency, so any other value afterwards means that a
    // rejected message wrote into the copy.
    m_client.m_remoteCopy.m_currency = 55;
    m_client.m_remoteCopy.SetValid(true);
    m_client.Activate();
    struct Case
    {
        const char* why;
        std::string text;
    };
    // In the second text the trailer names byte 2, which is the letter s of the first part and not
    // a zero, so it does not mark a valid split.
    const Case cases[] = {
        {"no xml", std::string("garbage") + '\0'},
        {"a crafted trailer", std::string("<user") + '\0' + std::string(40, 'x') + '\0' + "2" + '\0'},
    };
    for (const Case& c : cases)
    {
        uint8_t* message = KyLargeTextMessage::Create(41, c.text.data(), uint32_t(c.text.size()));
        ASSERT_NE(message, nullptr);
        HandleProfileMessage(&m_client.m_seats.m_users, m_client.Remote(), message,
                             KyGameSessionMessageDefs::ReadSize(message));
        KyLargeTextMessage::Destroy(message);
        EXPECT_EQ(m_client.m_remoteCopy.m_currency, 55u) << c.why;
        EXPECT_FALSE(m_client.Remote()->IsProfileReady()) << c.why;
    }
    // A message that is cut or claims more than it holds does not read.
    std::vector<char> text;
    BuildProfileMessageText(m_host.Own(), 0, &m_host.m_preferences, text);
    uint8_t* message = KyLargeTextMessage::Create(41, text.data(), uint32_t(text.size()));
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    // The buffer itself stays complete and just the size given to the handler shrinks. The values
    // cover an empty message, a cut inside the four header bytes, a cut shortly after the header
    // and one in the middle of the text.
    for (uint32_t cut : {0u, 3u, 11u, size / 2})
    {
        HandleProfileMessage(&m_client.m_seats.m_users, m_client.Remote(), message, cut);
        EXPECT_EQ(m_client.m_remoteCopy.m_currency, 55u) << cut;
    }
    // The header in bytes 0 to 3 is untouched and the size passed is the true one, so the length
    // inside the body is the one wrong value that the handler has to notice.
    message[4] = 0xFF;  // the text length lies
    message[7] = 0x7F;
    HandleProfileMessage(&m_client.m_seats.m_users, m_client.Remote(), message, size);
    EXPECT_EQ(m_client.m_remoteCopy.m_currency, 55u);
    KyLargeTextMessage::Destroy(message);
}

TEST_F(KyProfileMessageExchangeTest, OneRequestIsOutstandingPerUserAndIsAnsweredWithEveryProfile)
{
    m_client.Activate();
    // A request goes out for a remote copy that is valid, ready and marked as changed; the test
    // sets up this state by hand.
    m_client.m_remoteCopy.SetValid(true);
    m_client.Remote()->SetProfileReady(true);
    m_client.m_remoteCopy.SetDirty(true);
    // The first call marks the user as having a request under way, and the second finds that mark
    // and sends nothing. The mark is removed when the profile arrives.
    RequestChangedRemoteProfiles(false);
    RequestChangedRemoteProfiles(false);
    ASSERT_EQ(m_client.m_session.m_outbox.size(), 1u);
    // A request is nothing but the four header bytes; which user is meant follows from who sent
    // it.
    EXPECT_EQ(m_client.m_session.m_outbox[0].bytes.size(), 4u);
    EXPECT_EQ(m_client.m_session.m_types.back(), 42);
    EXPECT_TRUE(m_client.Remote()->IsProfileRequested());

    // An answer to a request goes out even for an unchanged profile, because the one who asks may
    // lack it entirely.
    m_host.Own().SetDirty(false);
    Route(m_client, m_host);
    EXPECT_EQ(m_host.m_session.m_types.back(), 41) << "sent though it had not changed";
    Route(m_host, m_client);
    EXPECT_FALSE(m_client.Remote()->IsProfileRequested());
    EXPECT_EQ(m_client.m_remoteCopy.m_currency, 100u);

    // A send that fails keeps the owner's profile changed.
    m_host.Activate();
    m_host.Own().SetDirty(true);
    // The changed mark may be cleared only after a successful send, or the peers would never be
    // told of the change.
    m_host.m_session.m_fail = true;
    SendLocalProfilesToUser(&m_host.m_seats.m_users, m_host.Remote());
    EXPECT_TRUE(m_host.Own().IsDirty());
    m_host.m_session.m_fail = false;
    SendLocalProfilesToUser(&m_host.m_seats.m_users, m_host.Remote());
    EXPECT_FALSE(m_host.Own().IsDirty());
}

// A joiner waits on hold for the profiles of the machine it joined, and its
// own user waits on hold for the host to hold its profile: neither side may
// leave users on hold out of the exchange.
TEST_F(KyProfileMessageExchangeTest, UsersOnHoldOnEitherSideStillExchangeProfiles)
{
    m_host.Remote()->SetOnHold(true);        // the joiner, as the host sees it
    m_client.m_seats.User(0)->SetOnHold(true);  // the joiner's own user
    m_client.Remote()->SetOnHold(true);      // the host, until the host's mask comes
    // A remote user seated by the session holds no profile object yet: the
    // game's assigner gives it one when the first profile arrives.
    m_client.Remote()->m_profile = nullptr;
    // The context pointer is the client's copy, so the assigner attaches the same object that the
    // checks below read.
    m_client.m_seats.m_users.SetProfileAssigner(
        [](void* copy, KyGameUserBase* user, int32_t) { user->m_profile = static_cast<KyGameUserProfile*>(copy); },
        &m_client.m_remoteCopy);

    // The host greets the connected joiner with its profile.
    m_host.Activate();
    BroadcastChangedLocalProfiles(m_host.Remote(), true);
    ASSERT_EQ(m_host.m_session.m_types, std::vector<uint8_t>{41});
    // The joiner's own profile goes out as well.
    m_client.Activate();
    BroadcastChangedLocalProfiles(nullptr, true);
    ASSERT_EQ(m_client.m_session.m_types, std::vector<uint8_t>{41});
    // Both profiles were sent before either is delivered, so they cross on the way and neither can
    // be an answer to the other.
    Route(m_host, m_client);
    Route(m_client, m_host);
    EXPECT_TRUE(m_client.Remote()->IsProfileReady());
    EXPECT_EQ(m_client.m_remoteCopy.m_currency, 100u);
    EXPECT_TRUE(m_host.Remote()->IsProfileReady());
    EXPECT_EQ(m_host.m_remoteCopy.m_currency, 200u);

    // A request from a joiner on hold is answered.
    m_host.Activate();
    SendLocalProfilesToUser(&m_host.m_seats.m_users, m_host.Remote());
    EXPECT_EQ(m_host.m_session.m_types.back(), 41);
    // One entry is the greeting and one this answer. Receiving the joiner's profile in between
    // made the host send nothing.
    EXPECT_EQ(m_host.m_session.m_types.size(), 2u);
}

// Syncing one user: the owner of a local user sends its profile to every
// peer; for a remote user whose copy changed here the owner is asked once.
TEST_F(KyProfileMessageExchangeTest, SyncingAUserSendsItsOwnProfileOrAsksItsOwnerOnce)
{
    m_host.Activate();
    m_host.Own().SetDirty(true);
    // For a local user the call sends the profile and clears the changed mark; for a remote user,
    // as below, it sends a request and leaves the copy alone until the answer comes.
    EXPECT_TRUE(SyncProfileWithUser(m_host.m_seats.User(0)));
    EXPECT_FALSE(m_host.Own().IsDirty());
    ASSERT_EQ(m_host.m_session.m_outbox.size(), 1u);
    EXPECT_EQ(m_host.m_session.m_outbox[0].receiver, nullptr) << "to every peer";
    Route(m_host, m_client);
    EXPECT_EQ(m_client.m_remoteCopy.m_currency, 100u);

    m_client.Activate();
    // An unchanged copy is current: nothing to ask.
    EXPECT_FALSE(SyncProfileWithUser(m_client.Remote()));
    EXPECT_TRUE(m_client.m_session.m_outbox.empty());
    m_client.m_remoteCopy.SetDirty(true);
    EXPECT_TRUE(SyncProfileWithUser(m_client.Remote()));
    EXPECT_FALSE(SyncProfileWithUser(m_client.Remote())) << "one request at a time";
    ASSERT_EQ(m_client.m_session.m_outbox.size(), 1u);
    EXPECT_EQ(m_client.m_session.m_types.back(), 42);
    // One full round trip: the request reaches the host, and its answer then clears both the
    // request mark and the changed mark.
    Route(m_client, m_host);
    Route(m_host, m_client);
    EXPECT_FALSE(m_client.Remote()->IsProfileRequested());
    EXPECT_FALSE(m_client.m_remoteCopy.IsDirty());
    EXPECT_FALSE(SyncProfileWithUser(nullptr));
}

TEST_F(KyProfileMessageExchangeTest, TheExchangeEndsWhenTheHostHasHeardFromEveryone)
{
    KyGameUserProfileExchangeHandler host(&m_host.m_seats.m_users, &m_host.m_session);
    KyGameUserProfileExchangeHandler client(&m_client.m_seats.m_users, &m_client.m_session);
    // Update returns -1 until an exchange has begun, and Begin refuses to start before Configure
    // was called. While the exchange runs Update returns 0, and the other results end it.
    EXPECT_EQ(host.Update(0.1f), -1);
    EXPECT_FALSE(host.Begin());
    host.Configure(10);
    client.Configure(10);
    ASSERT_TRUE(host.Begin());
    ASSERT_TRUE(client.Begin());

    // Both ask at once for the profile they lack.
    m_host.Activate();
    EXPECT_EQ(host.Update(0.1f), 0);
    m_client.Activate();
    EXPECT_EQ(client.Update(0.1f), 0);
    ASSERT_EQ(m_host.m_session.m_outbox.size(), 1u);
    // This refers to bytes inside the outbox, so it has to be read before Route empties that list.
    // Byte 3 holds the message type, byte 4 the event and byte 5 the number given to Configure.
    const std::vector<uint8_t>& request = m_host.m_session.m_outbox[0].bytes;
    ASSERT_EQ(request.size(), 8u);
    EXPECT_EQ(request[3], 148);
    EXPECT_EQ(request[4], 2);
    EXPECT_EQ(request[5], 10);
    EXPECT_EQ(m_host.m_session.m_flags.back(), 3u);
    m_host.Activate();
    EXPECT_EQ(host.Update(1.0f), 0);
    EXPECT_EQ(m_host.m_session.m_outbox.size(), 1u) << "the next request waits 10 s";

    // Six rounds of one second bring the host to 7.1 seconds in all, still short of the ten-second
    // wait, so the exchange has to finish on the first requests without a repeat.
    for (int32_t round = 0; round < 6; ++round)
    {
        Route(m_host, m_client);
        Route(m_client, m_host);
        m_host.Activate();
        host.Update(1.0f);
        m_client.Activate();
        client.Update(1.0f);
    }
    m_host.Activate();
    EXPECT_EQ(m_client.m_remoteCopy.m_currency, 100u);
    EXPECT_EQ(m_host.m_remoteCopy.m_currency, 200u);
    m_client.Activate();
    EXPECT_EQ(client.Update(0.0f), 1);
    host.End();
    client.End();
    // End takes the handler out of the dispatcher, which outlives this local object.
    EXPECT_EQ(m_host.m_dispatcher.GetHandlerCount(148), 0u);
}

// A joiner on hold asks for the profiles through the exchange (event 2): it
// is answered like a user in play, as its own profile request would be.
TEST_F(KyProfileMessageExchangeTest, AnExchangeRequestFromAJoinerOnHoldIsAnswered)
{
    m_host.Remote()->SetOnHold(true);
    KyGameUserProfileExchangeHandler host(&m_host.m_seats.m_users, &m_host.m_session);
    host.Configure(10);
    ASSERT_TRUE(host.Begin());
    m_host.Activate();
    uint8_t message[8];
    KyGameUserProfileExchangeHandler::WriteMessage(message, 2, 10);
    // The host's Update is never called here, so the one message recorded can only be the answer
    // to this request, and it goes to the player who asked instead of to everyone.
    m_host.m_dispatcher.Dispatch(message, 8, &m_host.m_remote, &m_host.m_local);
    ASSERT_EQ(m_host.m_session.m_types, std::vector<uint8_t>{41});
    EXPECT_EQ(m_host.m_session.m_outbox[0].receiver, &m_host.m_remote);
    host.End();
}

TEST_F(KyProfileMessageExchangeTest, NoticesCountOnlyFromTheHostAndForTheirExchange)
{
    KyGameUserProfileExchangeHandler client(&m_client.m_seats.m_users, &m_client.m_session);
    client.Configure(10);
    client.Begin();
    m_client.Activate();
    uint8_t message[8];
    // The last argument is the exchange number. It is 20 here while the client was configured with
    // 10, so the notice must not end the client's exchange.
    KyGameUserProfileExchangeHandler::WriteMessage(message, 0, 20);
    m_client.m_dispatcher.Dispatch(message, 8, &m_client.m_remote, &m_client.m_local);
    EXPECT_EQ(client.Update(0.0f), 0) << "another exchange's notice";
    KyGameUserProfileExchangeHandler::WriteMessage(message, 3, 10);
    KyFakeNetPlayer stranger(&m_client.m_sent, 9, false, false);
    client.OnExchangeProfileEvent(message, &stranger, nullptr);
    EXPECT_EQ(client.Update(0.0f), 0) << "not from the host";
    message[0] = 9;  // claims 9 bytes
    client.OnExchangeProfileEvent(message, &m_client.m_remote, nullptr);
    EXPECT_EQ(client.Update(0.0f), 0) << "wrong size";
    // The same event that was refused from a stranger and with a wrong size now passes, which
    // shows that those two conditions alone held it back.
    message[0] = 8;
    client.OnExchangeProfileEvent(message, &m_client.m_remote, nullptr);
    EXPECT_EQ(client.Update(0.0f), 2);
    client.End();

    // Without remote users: done, or a migration when this machine took over.
    client.Begin();
    // The host leaves while an exchange is running, which gives 2. The next Begin starts with no
    // remote user at all, and that exchange is simply done and gives 1.
    m_client.Remote()->SetNetworkPlayer(nullptr);  // the host left
    EXPECT_EQ(client.Update(0.0f), 2);
    client.End();
    client.Begin();
    EXPECT_EQ(client.Update(0.0f), 1);
    client.End();
}
}  // namespace
