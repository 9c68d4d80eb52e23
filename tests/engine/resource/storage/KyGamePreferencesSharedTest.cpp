/*
 * Checks how stored per-user preference records merge into one shared record and how muted players
 * reach voice chat, with no running game behind it. A test seats FakeUser objects in FakeHost,
 * stores records in the manager by platform id, then reads the merged result or the calls the host
 * recorded. Storing a record triggers a merge, and the merge asks the host who sits in which local
 * slot, so users are seated first where the merged values matter. The host keeps raw pointers to
 * users owned by the fixture or the test body, so a user must outlive its last use there.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <vector>

#include "engine/resource/KyGamePreferencesManager.h"

namespace
{
// A game user as the fake host knows it.
struct FakeUser
{
    uint64_t platformId = 0;  // 0: no platform user
    // The -1 in both indices means "none". A user left at localSlot -1 counts as remote in these
    // tests.
    int32_t sessionIndex = -1;
    int32_t localSlot = -1;
    bool hasNetworkPlayer = false;
    uint64_t onlineId = 0;
    bool networkPlayerIsLocal = false;
};

// The two casts must stay a pair. A KyGameUserBase pointer made here really addresses a FakeUser,
// so it has meaning only to FakeHost, which turns it back with AsFake. Reading it as a real game
// user would interpret the wrong bytes.
KyGameUserBase* AsUser(FakeUser* user) { return reinterpret_cast<KyGameUserBase*>(user); }
const FakeUser* AsFake(const KyGameUserBase* user) { return reinterpret_cast<const FakeUser*>(user); }

// Users by active index and by local slot, the play mode and a voice system that records its calls.
class FakeHost : public IKyGamePreferencesHost
{
public:
    uint32_t GetPlayMode() const override { return m_playMode; }
    int32_t GetNumLocalUsers() const override { return m_numLocal; }
    int32_t GetNumUserSlots() const override { return int32_t(m_active.size()); }
    KyGameUserBase* GetLocalGameUser(int32_t slot) const override
    {
        // A slot that holds nobody answers null even when m_numLocal still counts it, which is how
        // a test empties a slot.
        auto it = m_local.find(slot);
        return it == m_local.end() ? nullptr : AsUser(it->second);
    }
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        // Null comes back both for an index out of range and for a null entry placed in m_active,
        // so a caller walking the slots has to skip nulls.
        return index >= 0 && index < int32_t(m_active.size()) ? AsUser(m_active[size_t(index)]) : nullptr;
    }
    int32_t GetLocalSlotOfUser(const KyGameUserBase* user) const override { return AsFake(user)->localSlot; }
    bool GetPlatformUserId(const KyGameUserBase* user, uint64_t& id) const override
    {
        // The id is written even when the answer is false; it is then 0.
        id = AsFake(user)->platformId;
        return id != 0;
    }
    int32_t GetSessionPlayerIndex(const KyGameUserBase* user) const override { return AsFake(user)->sessionIndex; }
    bool GetNetworkPlayer(const KyGameUserBase* user, uint64_t& onlineId, bool& isLocal) const override
    {
        // Both outputs are filled in whatever the return value is. A false result means they carry
        // nothing useful.
        onlineId = AsFake(user)->onlineId;
        isLocal = AsFake(user)->networkPlayerIsLocal;
        return AsFake(user)->hasNetworkPlayer;
    }
    KyGameUserEventList* GetUserChangedEvents() override { return &m_changed; }
    KyGameUserEventList* GetPlayerJoinedEvents() override { return &m_joined; }
    KyGameUserEventList* GetPlayerLeavingEvents() override { return &m_leaving; }
    KyGameUserEventList* GetPlayerLeftEvents() override { return &m_left; }
    bool IsVoiceChatAvailable() const override { return m_voiceAvailable; }
    void SetPlayerMuting(uint64_t onlineId, bool mute) override { m_mutes.push_back({onlineId, mute}); }
    void SetVoiceChatEnabled(bool enabled) override { m_voiceChat = enabled ? 1 : 0; }
    void SetPushToTalk(bool enabled) override { m_pushToTalk = enabled ? 1 : 0; }

    // Seats a local user in its slot and among the active users.
    void AddLocal(FakeUser* user)
    {
        // The map is keyed by slot, so a second user with the same slot replaces the first here
        // but is still appended to m_active. The count is taken from the map at this moment and
        // does not follow a later erase.
        m_local[user->localSlot] = user;
        m_active.push_back(user);
        m_numLocal = int32_t(m_local.size());
    }

    uint32_t m_playMode = 0;
    int32_t m_numLocal = 0;
    std::map<int32_t, FakeUser*> m_local;
    std::vector<FakeUser*> m_active;
    KyGameUserEventList m_changed, m_joined, m_leaving, m_left;
    bool m_voiceAvailable = false;
    // Calls are kept in order and repeats are not merged, so the size shows whether a player was
    // muted twice.
    std::vector<std::pair<uint64_t, bool>> m_mutes;
    // -1 means the setter has not been called yet, which tells "never set" apart from "set to off"
    // (0).
    int m_voiceChat = -1;
    int m_pushToTalk = -1;
};

class KySharedPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager gets a pointer to m_host. The host is declared before m_prefs, so it is
        // destroyed after it and is still valid while the manager goes away.
        m_prefs.SetManagers(&m_host);
        m_first.platformId = 101;
        m_first.localSlot = 0;
        m_second.platformId = 202;
        m_second.localSlot = 1;
    }

    // Both players seated, each with a record made by the function.
    template <class Edit>
    void SeatBoth(Edit edit)
    {
        // Both users take their seats before either record is stored, so each of the two stores
        // below merges with the seating complete. The first record goes to slot 0 and the second
        // to slot 1. A failed ASSERT leaves this helper but not the test that called it.
        m_host.AddLocal(&m_first);
        m_host.AddLocal(&m_second);
        KyGamePreferences a, b;
        edit(a, b);
        ASSERT_TRUE(m_prefs.SetUserPreferences(m_first.platformId, &a));
        ASSERT_TRUE(m_prefs.SetUserPreferences(m_second.platformId, &b));
    }

    FakeHost m_host;
    KyGamePreferencesManager m_prefs;
    FakeUser m_first, m_second;
};
}  // namespace

TEST_F(KySharedPreferencesTest, TheRuleTableCoversEverySharedSetting)
{
    struct Expect
    {
        uint32_t index;
        int32_t kind;
        size_t offset;
    };
    // Each entry ties a place in the rule table to the way the setting is merged and to its byte
    // offset in the record. The offset matters because owners are later assigned by offset, not by
    // table index.
    const Expect expects[] = {
        {0, KyGamePreferencesManager::kRuleFirstWord, offsetof(KyGamePreferences, m_textScrollSpeed)},
        {1, KyGamePreferencesManager::kRuleAll, offsetof(KyGamePreferences, m_gore)},
        {12, KyGamePreferencesManager::kRuleAny, offsetof(KyGamePreferences, m_muteWhenOutOfFocus)},
        {13, KyGamePreferencesManager::kRuleSubtitles, offsetof(KyGamePreferences, m_subtitles)},
        {11, KyGamePreferencesManager::kRuleFirstWord, offsetof(KyGamePreferences, m_musicVolume)},
        {24, KyGamePreferencesManager::kRuleFirstWord, offsetof(KyGamePreferences, m_voiceChatVolume)},
    };
    for (const Expect& e : expects)
    {
        EXPECT_EQ(m_prefs.GetSharedSettingRule(e.index).m_kind, e.kind) << e.index;
        EXPECT_EQ(m_prefs.GetSharedSettingRule(e.index).m_offset, e.offset) << e.index;
        // -1 is "no owner", so the rule itself decides the value.
        EXPECT_EQ(m_prefs.GetSharedSettingRule(e.index).m_owner, -1) << e.index;
    }
}

TEST_F(KySharedPreferencesTest, AllAnyAndFirstRules)
{
    struct Seen
    {
        int calls = 0;
        bool goreChanged = false;
        KyGamePreferencesManager* prefs = nullptr;
    } seen;
    seen.prefs = &m_prefs;
    m_prefs.GetSharedPreferencesChangedEvents().Add(
        [](void* self, const KyGamePreferences*) {
            Seen* s = static_cast<Seen*>(self);
            ++s->calls;
            // HasGoreChanged has to be sampled inside the callback. It holds during the
            // notification and is false again once the store has returned, as the checks below
            // show.
            s->goreChanged = s->goreChanged || s->prefs->HasGoreChanged();
        },
        &seen);

    SeatBoth([](KyGamePreferences& a, KyGamePreferences& b) {
        a.m_musicVolume = 0.3f;
        b.m_musicVolume = 0.9f;
        b.m_gore = 0;
        a.m_pushToTalk = 0;
        b.m_streamFriendlyMusic = 1;
        b.m_glowIgnoresZoom = 1;  // first-player byte: the first one's 0 wins
        a.m_subtitles = 2;
    });
    // This is a reference to the manager's own record, so it shows the outcome of the latest merge
    // without being fetched again.
    const KyGamePreferences& shared = m_prefs.GetSharedPreferences();
    // Gore needs the consent of all: the first player has 1, the second 0, and the result is 0.
    // m_streamFriendlyMusic needs just one player, so 0 and 1 give 1. Music takes the first
    // player's 0.3 and ignores the 0.9.
    EXPECT_EQ(shared.m_gore, 0);
    EXPECT_TRUE(seen.goreChanged);
    EXPECT_FALSE(m_prefs.HasGoreChanged());
    // One notification for each of the two SetUserPreferences calls in SeatBoth.
    EXPECT_EQ(seen.calls, 2);
    EXPECT_FLOAT_EQ(shared.m_musicVolume, 0.3f);
    EXPECT_EQ(shared.m_pushToTalk, 0);
    EXPECT_EQ(shared.m_streamFriendlyMusic, 1);
    EXPECT_EQ(shared.m_glowIgnoresZoom, 0);
    EXPECT_EQ(shared.m_subtitles, 2u);
    // The merge also pushes the voice settings to the host. Push to talk arrives as the merged 0,
    // and voice chat as 1 because neither record turned it off.
    EXPECT_EQ(m_host.m_pushToTalk, 0);
    EXPECT_EQ(m_host.m_voiceChat, 1);

    // Settings without a rule keep what the system file gave the shared record.
    KyGamePreferences tweaked;
    tweaked.m_enableDamageNumbers = 0;
    m_prefs.SetUserPreferences(m_first.platformId, &tweaked);
    EXPECT_EQ(m_prefs.GetSharedPreferences().m_enableDamageNumbers, 1);
}

TEST_F(KySharedPreferencesTest, AnOwnerWinsUntilItsSlotEmpties)
{
    SeatBoth([](KyGamePreferences& a, KyGamePreferences& b) {
        a.m_musicVolume = 0.3f;
        b.m_musicVolume = 0.9f;
        a.m_subtitles = 0;
        b.m_subtitles = 1;
    });
    const uint32_t music = offsetof(KyGamePreferences, m_musicVolume);
    // Slot 1 becomes the owner of the music volume. The values are read after the explicit
    // recompute below, which applies the new owner.
    m_prefs.SetSharedSettingOwnerWord(1, music);
    // The subtitles form does not touch a volume's rule.
    m_prefs.SetSharedSettingOwnerSubtitles(1, music);
    m_prefs.RecomputeSharedPreferences();
    EXPECT_FLOAT_EQ(m_prefs.GetSharedPreferences().m_musicVolume, 0.9f);
    // Without an owner, subtitles come from the first player: 0 against the second player's 1.
    EXPECT_EQ(m_prefs.GetSharedPreferences().m_subtitles, 0u);

    m_prefs.SetSharedSettingOwnerSubtitles(1, offsetof(KyGamePreferences, m_subtitles));
    m_prefs.RecomputeSharedPreferences();
    EXPECT_EQ(m_prefs.GetSharedPreferences().m_subtitles, 1u);

    // An owner of an "all" setting wins over the rule too.
    m_prefs.SetSharedSettingOwnerByte(1, offsetof(KyGamePreferences, m_gore));
    // If the second player's gore were not 1, the check below could not tell the owner's value
    // from the "all" rule, which gives 0 for 0 and 1.
    ASSERT_EQ(m_prefs.FindUserPreferences(m_second.platformId)->m_gore, 1);
    // The edit starts from a copy of the stored record so the first player's music volume of 0.3
    // survives the store; the end of this test relies on it.
    KyGamePreferences a = *m_prefs.FindUserPreferences(m_first.platformId);
    a.m_gore = 0;
    m_prefs.SetUserPreferences(m_first.platformId, &a);
    EXPECT_EQ(m_prefs.GetSharedPreferences().m_gore, 1);

    // m_numLocal stays at 2, so slot 1 is still counted but answers null. The merge then drops the
    // ownership for good by setting m_owner back to -1, and the volume falls back to the first
    // player's 0.3.
    m_host.m_local.erase(1);
    m_prefs.RecomputeSharedPreferences();
    EXPECT_FLOAT_EQ(m_prefs.GetSharedPreferences().m_musicVolume, 0.3f);
    EXPECT_EQ(m_prefs.GetSharedSettingRule(11).m_owner, -1);
    EXPECT_EQ(m_prefs.GetSharedSettingRule(13).m_owner, -1);
}

TEST_F(KySharedPreferencesTest, WithoutLocalUsersTheSharedRecordStays)
{
    KyGamePreferences record;
    record.m_gore = 0;
    record.m_musicVolume = 0.1f;
    // Storing succeeds for an id that nobody seated uses. With no local user, the merge leaves the
    // shared values at 1 and 1.0.
    ASSERT_TRUE(m_prefs.SetUserPreferences(555, &record));
    EXPECT_EQ(m_prefs.GetSharedPreferences().m_gore, 1);
    EXPECT_FLOAT_EQ(m_prefs.GetSharedPreferences().m_musicVolume, 1.0f);

    // A remote user does not count either.
    FakeUser remote;
    // The id matches the stored record on purpose, and the host claims one local user. Slot 0 is
    // still empty, so the record with gore 0 must not be merged in.
    remote.platformId = 555;
    remote.localSlot = -1;
    m_host.m_active.push_back(&remote);
    m_host.m_numLocal = 1;
    m_prefs.RecomputeSharedPreferences();
    EXPECT_EQ(m_prefs.GetSharedPreferences().m_gore, 1);
}

TEST_F(KySharedPreferencesTest, RecordsAreStoredPerUserAndFoundByTheLookups)
{
    struct Seen
    {
        uint64_t id = 0;
        const KyGamePreferences* record = nullptr;
    } seen;
    m_prefs.GetUserPreferencesSetEvents().Add(
        [](void* self, uint64_t id, const KyGamePreferences* record) {
            static_cast<Seen*>(self)->id = id;
            static_cast<Seen*>(self)->record = record;
        },
        &seen);

    KyGamePreferences record;
    // Id 0 stands for "no platform user" and is refused, so it cannot become a key that all such
    // users would share.
    EXPECT_FALSE(m_prefs.SetUserPreferences(0, &record));
    EXPECT_EQ(m_prefs.GetUserPreferences(0), nullptr);
    EXPECT_EQ(m_prefs.GetUserPreferences(101), nullptr);

    record.m_uiVolume = 0.4f;
    ASSERT_TRUE(m_prefs.SetUserPreferences(101, &record));
    EXPECT_EQ(seen.id, 101u);
    // Listeners receive the caller's record, not the manager's copy, so the pointer lasts only as
    // long as the caller keeps it.
    EXPECT_EQ(seen.record, &record);
    KyGamePreferences* stored = m_prefs.GetUserPreferences(101);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &record);
    EXPECT_FLOAT_EQ(stored->m_uiVolume, 0.4f);
    record.m_uiVolume = 0.6f;
    ASSERT_TRUE(m_prefs.SetUserPreferences(101, &record));
    // A second store for the same id writes into the existing copy. Pointers handed out earlier
    // stay valid and show the new 0.6.
    EXPECT_EQ(m_prefs.GetUserPreferences(101), stored);
    EXPECT_FLOAT_EQ(stored->m_uiVolume, 0.6f);

    m_host.AddLocal(&m_first);
    EXPECT_EQ(m_prefs.GetLocalUserPreferences(0), stored);
    EXPECT_EQ(m_prefs.GetActiveUserPreferences(0), stored);
    EXPECT_EQ(m_prefs.GetLocalUserPreferences(1), nullptr);
    // The "OrDefault" form replaces null with the fallback record, so its callers need no null
    // check.
    EXPECT_EQ(m_prefs.GetLocalUserPreferencesOrDefault(1), &m_prefs.GetFallbackPreferences());
    EXPECT_EQ(m_prefs.GetGameUserPreferences(5), &m_prefs.GetFallbackPreferences());

    // A local user without a platform user, and a remote one, have none.
    FakeUser guest;
    guest.sessionIndex = 2;
    guest.localSlot = 1;
    m_host.AddLocal(&guest);
    EXPECT_EQ(m_prefs.GetLocalUserPreferences(1), nullptr);
    FakeUser remote;
    // This user shares id 101 with a stored record, so the null at active index 2 can only come
    // from it having no local slot.
    remote.platformId = 101;
    m_host.m_active.push_back(&remote);
    EXPECT_EQ(m_prefs.GetActiveUserPreferences(2), nullptr);

    // Play mode 1: every lookup of a user answers the single-user record.
    m_host.m_playMode = 1;
    EXPECT_EQ(m_prefs.GetUserPreferences(0), &m_prefs.GetSingleUserPreferences());
    EXPECT_EQ(m_prefs.GetLocalUserPreferences(0), &m_prefs.GetSingleUserPreferences());
    // FindUserPreferences ignores the play mode and still reaches the stored record.
    EXPECT_EQ(m_prefs.FindUserPreferences(101), stored);
}

TEST_F(KySharedPreferencesTest, MutedPlayersAreMutedOnceEachTimeVoiceChatComesUp)
{
    m_prefs.GetSystemPreferences().m_mutedUsers = {900, 901};
    FakeUser listed, other, localListed;
    listed.hasNetworkPlayer = true;
    listed.onlineId = 900;
    other.hasNetworkPlayer = true;
    other.onlineId = 902;
    localListed.hasNetworkPlayer = true;
    localListed.onlineId = 901;
    localListed.networkPlayerIsLocal = true;
    // The seats cover the cases apart: 900 is listed and remote and gets muted, the null seat is
    // skipped, 902 is not listed, and 901 is listed but belongs to a local player.
    m_host.m_active = {&listed, nullptr, &other, &localListed};

    m_prefs.ApplyMutedUsers();
    EXPECT_TRUE(m_host.m_mutes.empty());
    m_host.m_voiceAvailable = true;
    m_prefs.ApplyMutedUsers();
    // The second call finds voice chat still up and mutes nobody again, which keeps the count at
    // 1.
    m_prefs.ApplyMutedUsers();
    ASSERT_EQ(m_host.m_mutes.size(), 1u);
    EXPECT_EQ(m_host.m_mutes[0], std::make_pair(uint64_t(900), true));

    // Voice chat goes away and comes back: the list applies again.
    m_host.m_voiceAvailable = false;
    // This call matters: the manager sees the loss of voice chat here, and that makes the next
    // call apply the list again.
    m_prefs.ApplyMutedUsers();
    m_host.m_voiceAvailable = true;
    m_prefs.ApplyMutedUsers();
    EXPECT_EQ(m_host.m_mutes.size(), 2u);

    // A listed player who joins afterwards is muted at once, through the subscribed event.
    m_prefs.SubscribeToUserEvents();
    FakeUser joiner;
    joiner.hasNetworkPlayer = true;
    joiner.onlineId = 901;
    // The joiner is not in m_active, so the mute has to come from the user passed with the event.
    m_host.m_joined.Invoke(AsUser(&joiner));
    ASSERT_EQ(m_host.m_mutes.size(), 3u);
    EXPECT_EQ(m_host.m_mutes[2].first, 901u);
    m_prefs.UnsubscribeFromUserEvents();
    m_host.m_joined.Invoke(AsUser(&joiner));
    EXPECT_EQ(m_host.m_mutes.size(), 3u);
}

TEST_F(KySharedPreferencesTest, LocalUserEventsRecompute)
{
    m_host.AddLocal(&m_first);
    KyGamePreferences record;
    record.m_gore = 0;
    ASSERT_TRUE(m_prefs.SetUserPreferences(m_first.platformId, &record));
    ASSERT_EQ(m_prefs.GetSharedPreferences().m_gore, 0);
    m_prefs.SubscribeToUserEvents();

    int calls = 0;
    // The listener is added after the store above, so the merge made by that store is not counted.
    m_prefs.GetSharedPreferencesChangedEvents().Add([](void* n, const KyGamePreferences*) { ++*static_cast<int*>(n); },
                                                    &calls);
    FakeUser remote;
    m_host.m_changed.Invoke(AsUser(&remote));
    m_host.m_left.Invoke(AsUser(&remote));
    // A local player who is about to leave causes no merge; that waits for the "left" event. The
    // remote user causes none in either of its events.
    m_host.m_leaving.Invoke(AsUser(&m_first));
    EXPECT_EQ(calls, 0);
    m_host.m_changed.Invoke(AsUser(&m_first));
    m_host.m_left.Invoke(AsUser(&m_first));
    m_host.m_joined.Invoke(AsUser(&m_first));
    EXPECT_EQ(calls, 3);
    m_prefs.UnsubscribeFromUserEvents();
    EXPECT_TRUE(m_host.m_changed.IsEmpty());
    EXPECT_TRUE(m_host.m_left.IsEmpty());
    EXPECT_TRUE(m_host.m_leaving.IsEmpty());
}
