// The achievement trackers' conditions and progress, and the manager that
// queues, evaluates and unlocks them for the local players.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationStringIds.h"
#include "engine/entity/KyEntity.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "game/data/KyArmoryUtils.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/services/KyAchievementNotificationMenuItem.h"
#include "game/services/KyAchievementManager.h"
#include "game/services/KyAchievementTracker.h"
#include "game/online/KyGameUser.h"
#include "game/services/PlatformAchievementService.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineStats.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/online/KyMetricsTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
constexpr uint32_t kUnlocked = KyHash::Compute("PlayerStatsAchievementUnlocked");

// Records "PlayerStatsAchievementUnlocked" as (player index, title).
class UnlockListener : public KyEntity
{
public:
    // Takes only the unlock message and leaves the rest to the base class. The player index
    // travels as the argument and the title as the result; the title is copied at once, so the
    // record does not depend on the sender's memory.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != kUnlocked)
            return KyEntity::HandleMessage(message);
        m_unlocks.emplace_back(message.GetArgument<int32_t>(), std::string(message.GetResult<const char*>()));
        return kMsgResultHandled;
    }
    std::vector<std::pair<int32_t, std::string>> m_unlocks;
};

// Four local players signed in with the machine's account, each with a
// loaded profile; the metrics record a level for slots 0-3.
class AchievementTest : public KyEntityTest::EntityFixture
{
protected:
    // Builds from the bottom up: the platform and storage first, then the users with their
    // profiles, then the metrics that read the users, and the achievement manager last, since it
    // is given pointers to the users and the metrics. The account's achievement states are not
    // loaded here; a test that needs them calls LoadLocalStates.
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyArmoryUtils::SetDuvevVisibleMultiplier(1.0f);
        ASSERT_TRUE(PlatformOnline::Init(m_folder.Path().c_str()));
        // The statistics are static and could still hold values from an earlier test.
        PlatformOnlineStats::Reset();
        m_storage = std::make_unique<PlatformStorageManager>(m_folder.Path().c_str(), "");
        KyAsyncResourceCreator::GetInstance();
        for (int32_t i = 0; i < 4; ++i)
        {
            // The four fake players share m_sent, which is declared before them and so outlives
            // them.
            m_net[i] = std::make_unique<KyFakeNetPlayer>(&m_sent, 1, true);
            m_platform[i] = std::make_unique<PlatformUser>();
            // Users, profiles and network players are linked by bare pointers; the fixture owns
            // all of them, and TearDown cuts the links to the players and platform users.
            m_users[i].SetPlatformUser(m_platform[i].get());
            m_users[i].SetNetworkPlayer(m_net[i].get());
            m_profiles[i].SetValid(true);
            m_users[i].m_profile = &m_profiles[i];
            m_userManager.m_users[i] = &m_users[i];
            KyMetricsProfileFacts facts;
            facts.uuid.Create();
            m_link.m_profiles[&m_users[i]] = facts;
        }
        m_metrics = std::make_unique<KyMetricsManager>(&m_userManager, &m_link);
        m_metrics->BeginSession();
        m_metrics->BeginLevel(false, false, 0, {});
        m_listener = new UnlockListener();
        Mgr()->SubscribeToMsg(m_listener->GetHandle(), kUnlocked);
        m_manager = std::make_unique<KyAchievementManager>(&m_userManager, nullptr, m_metrics.get());
    }
    // Runs in the reverse order of SetUp. Asynchronous work is finished first, so that no load is
    // still under way when the manager goes, and the manager goes before the metrics it points to.
    void TearDown() override
    {
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        m_manager.reset();
        m_metrics.reset();
        for (int32_t i = 0; i < 4; ++i)
        {
            m_userManager.m_users[i] = nullptr;
            m_users[i].SetNetworkPlayer(nullptr);
            m_users[i].DetachPlatformUser();
        }
        // The storage may still be busy after the creator is idle, so it is polled until it
        // reports state 0 and only then destroyed.
        while (m_storage->GetState() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_storage.reset();
        PlatformOnlineStats::Reset();
        PlatformOnline::Shutdown();
        EntityFixture::TearDown();
    }

    // The states of the account, read from its local file.
    void LoadLocalStates()
    {
        // Local mode has to be on before the player joins, because the join starts the load. The
        // load is asynchronous; without the wait a test could tick while the states are still
        // unknown.
        m_manager->SetLocalMode(true);
        m_manager->OnPlayerJoined(&m_users[0]);
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    }
    // Searches by code name. An unknown name marks the test as failed and yields the first
    // tracker, so the caller still gets a valid reference; this relies on the tracker list not
    // being empty.
    const KyAchievementTracker& Tracker(const char* codeName) const
    {
        for (const auto& tracker : m_manager->GetTrackers())
            if (std::string(tracker->GetCodeName()) == codeName)
                return *tracker;
        ADD_FAILURE() << codeName;
        return *m_manager->GetTrackers().front();
    }
    // Fills in the four fields the conditions here work with and leaves the rest at their
    // defaults, so a test that needs a tutorial, a lockbox level or a level of type 1 sets that
    // flag itself.
    KyAchievementTrackerContext Context(int32_t user, uint32_t mask)
    {
        KyAchievementTrackerContext context;
        context.profile = &m_profiles[user];
        context.metrics = m_metrics.get();
        context.userIndex = user;
        context.eventMask = mask;
        return context;
    }
    // Gives the live record of the current level, so a write here is seen by the next tracker
    // call. Only slots 0 to 3 have one.
    KyPlayerMetrics& Level(int32_t user) { return *m_metrics->GetPlayerStats(user); }
    int32_t Progress(const char* codeName, const KyAchievementTrackerContext& context, std::string* text = nullptr)
    {
        // Starts with a text no tracker would write, so a test can tell a tracker that cleared the
        // text from one that never touched it.
        KyStringFixed<64> out("unset");
        const int32_t percent = Tracker(codeName).GetProgress(context, out);
        if (text != nullptr)
            *text = out.CStr();
        return percent;
    }

    // Declared first and so destroyed last, after the storage that works in it.
    KyTempFolder m_folder;
    std::unique_ptr<PlatformStorageManager> m_storage;
    std::vector<KyFakeSend> m_sent;
    std::unique_ptr<KyFakeNetPlayer> m_net[4];
    std::unique_ptr<PlatformUser> m_platform[4];
    KyGameUser m_users[4];
    KyGameUserProfile m_profiles[4];
    KyGameUserManagerBase m_userManager;
    KyFakeMetricsLink m_link;
    std::unique_ptr<KyMetricsManager> m_metrics;
    UnlockListener* m_listener = nullptr;
    std::unique_ptr<KyAchievementManager> m_manager;
};
}  // namespace

TEST_F(AchievementTest, FortyThreeTrackersWithTheirNamesAndTexts)
{
    ASSERT_EQ(m_manager->GetTrackers().size(), 43u);
    EXPECT_STREQ(m_manager->GetTrackers().front()->GetPlatformName(), "ACH0");
    // The number in a platform name is not the tracker's position: the 43rd tracker is ACH59.
    EXPECT_STREQ(m_manager->GetTrackers().back()->GetPlatformName(), "ACH59");
    EXPECT_EQ(m_manager->GetService().GetAchievementNames().size(), 43u);
    std::vector<KyAchievementGuideEntry> guide;
    m_manager->GetGuideEntries(guide);
    ASSERT_EQ(guide.size(), 43u);
    // Pins the order of the guide at one entry, and the pairing of the texts there: the
    // description's id directly follows the name's.
    EXPECT_STREQ(guide[18].codeName.CStr(), "nojumping");
    EXPECT_EQ(guide[18].guideDescriptionId, guide[18].guideNameId + 1);
    for (const auto& entry : guide)
    {
        EXPECT_GE(entry.guideNameId, 0) << entry.codeName.CStr();
        EXPECT_GE(entry.guideDescriptionId, 0) << entry.codeName.CStr();
    }
    EXPECT_STREQ(Tracker("firstkill").GetDescription2Text(), "") << "no second description";

    // The shipped English dictionary has every text the trackers and the guide name.
    std::ifstream file(KY_SOURCE_DIR "/data/loc/en.dct", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    KyDictionary english;
    english.LoadFromMemory("en.dct", bytes.data(), uint32_t(bytes.size()));
    // An id is good only if it has a key name and the dictionary has a text for that key; the null
    // check comes first because not every number need have a key.
    auto has = [&](int32_t id)
    {
        const char* key = KyLocalizationStringIds::GetKeyName(uint32_t(id));
        return key != nullptr && english.FindByName(key, nullptr, nullptr) != nullptr;
    };
    for (const auto& entry : guide)
        EXPECT_TRUE(has(entry.guideNameId) && has(entry.guideDescriptionId)) << entry.codeName.CStr();
    // The format comes from a data file, so the shipped text must itself pass the check that it
    // takes exactly two whole numbers.
    const char* format = english.FindByName("ksiGuideAchievementProgressValue", nullptr, nullptr);
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(KyAchievementTracker::IsProgressFormat(format));
}

TEST_F(AchievementTest, ATargetBelowTwoShowsNoNumberYetUnlocksAtTheFirstKill)
{
    std::string text;
    // With a target of one there is no useful fraction to show, so the percentage is -1 and the
    // text is emptied.
    EXPECT_EQ(Progress("firstkill", Context(0, 0), &text), -1);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(Tracker("firstkill").IsAchieved(Context(0, kAchievementEventPlayerStats)));
    Level(0).killsSource3 = 1;
    EXPECT_TRUE(Tracker("firstkill").IsAchieved(Context(0, kAchievementEventPlayerStats)));
}

TEST_F(AchievementTest, TutorialAndLockboxLevelsCountForNothing)
{
    // The level's 600 kills would be enough for the target of 510, so the trackers can fail below
    // only by leaving the level out.
    Level(0).killsSource9 = 600;
    Level(0).abilitiesActivated = 100;
    m_profiles[0].m_lifetimeStats.nonTutorialKills[0] = 10;
    for (int place = 0; place < 2; ++place)
    {
        // The conditional picks which flag to set, so each round has just one of them on and each
        // must be enough by itself.
        KyAchievementTrackerContext context = Context(0, kAchievementEventPlayerStats);
        (place == 0 ? context.inTutorial : context.inLockboxLevel) = true;
        EXPECT_FALSE(Tracker("1000kills").IsAchieved(context)) << place;
        EXPECT_FALSE(Tracker("100ability").IsAchieved(context)) << place;
        // 10 of 510 is 1.96 percent, rounded down to 1.
        EXPECT_EQ(Progress("1000kills", context), 1) << "10 of 510, the level's kills left out";
    }
    EXPECT_TRUE(Tracker("1000kills").IsAchieved(Context(0, kAchievementEventPlayerStats)));
    EXPECT_TRUE(Tracker("100ability").IsAchieved(Context(0, kAchievementEventPlayerStats)));
    // 10 lifetime and 600 level kills make 610 of 510, which is capped at 100.
    EXPECT_EQ(Progress("1000kills", Context(0, 0)), 100);
}

TEST_F(AchievementTest, CurrencyTrackersCompareSixtyFourBitsAndShowClampedProgress)
{
    auto& best = m_profiles[0].m_lifetimeStats.bestLevel;
    // Exactly 110 fills the progress but does not unlock; the condition needs more than 110, so
    // 111 is the first value that passes.
    best.mostCurrency = 110;
    EXPECT_FALSE(Tracker("gain60").IsAchieved(Context(0, 0)));
    EXPECT_EQ(Progress("gain60", Context(0, 0)), 100) << "shown against 110";
    best.mostCurrency = 111;
    EXPECT_TRUE(Tracker("gain60").IsAchieved(Context(0, 0)));

    // The low 32 bits of this amount are just 5, so a comparison that dropped the upper half would
    // fail here.
    m_profiles[0].m_currency = 0x1'0000'0005ull;
    EXPECT_TRUE(Tracker("have1000").IsAchieved(Context(0, 0)));
    EXPECT_EQ(Progress("have1000", Context(0, 0)), 100);
    uint32_t value = 0, target = 0;
    // Both numbers are above the 32-bit limit, so each is cut to 0xFFFFFFFF instead of losing its
    // upper bits.
    KyAchievementTracker::ClampProgress64(0x1'0000'0005ull, 0x2'0000'0000ull, value, target);
    EXPECT_EQ(target, 0xFFFFFFFFu);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // The arguments are value and target. A target of 1 gives -1 for no number, 3 of 2 is capped
    // at 100, and 1 of 3 is rounded down to 33.
    EXPECT_EQ(KyAchievementTracker::ComputePercent(1, 1), -1);
    EXPECT_EQ(KyAchievementTracker::ComputePercent(3, 2), 100);
    EXPECT_EQ(KyAchievementTracker::ComputePercent(1, 3), 33);
}

TEST_F(AchievementTest, RecordsWithoutDataNeverUnlock)
{
    // No boss named by any objective: the insane-boss tracker waits forever.
    m_profiles[0].AddInsaneBossCompletion(KyHash::Compute("wasp"));
    // With no bosses to count, "all bosses beaten" would hold for an empty list; the tracker must
    // refuse that case, and its progress is -1 rather than a division by zero.
    EXPECT_FALSE(Tracker("insaneboss").IsAchieved(Context(0, kAchievementEventProfile)));
    EXPECT_EQ(Progress("insaneboss", Context(0, 0)), -1);
    // A best level without jumps data (-1) is not a level without jumps.
    EXPECT_FALSE(Tracker("nojumping").IsAchieved(Context(0, kAchievementEventProfile)));
    // Zero is a real record of a level without jumps, unlike the -1 that stands for no data.
    m_profiles[0].m_lifetimeStats.bestLevel.minJumps = 0;
    EXPECT_TRUE(Tracker("nojumping").IsAchieved(Context(0, kAchievementEventProfile)));
    // A death in a level of type 1 counts for the progress but not the unlock.
    Level(0).deaths = 1;
    KyAchievementTrackerContext context = Context(0, kAchievementEventPlayerStats);
    context.levelType1 = true;
    EXPECT_FALSE(Tracker("1death").IsAchieved(context));
    // One death of ten is 10 percent.
    EXPECT_EQ(Progress("10death", context), 10);
}

TEST_F(AchievementTest, OnlyWholeNumberProgressFormatsAreUsed)
{
    // The format is later filled with two whole numbers, so one conversion too many, a string or a
    // %n would make the formatting read or write the wrong memory. Widths are fine, and %% takes
    // no argument, so "%3u%% %i" still counts as two. A lone percent sign at the end is refused.
    const std::pair<const char*, bool> cases[] = {
        {"%u/%u", true}, {"%d of %d", true}, {"%3u%% %i", true}, {"%u", false},
        {"%u/%u/%u", false}, {"%s/%u", false}, {"%n%u", false}, {"%u/%", false}, {nullptr, false},
    };
    for (const auto& [format, ok] : cases)
        EXPECT_EQ(KyAchievementTracker::IsProgressFormat(format), ok) << (format ? format : "null");
}

TEST_F(AchievementTest, AnAllUsersRequestRunsTheEligibleUsersForEachTracker)
{
    LoadLocalStates();
    // One sale is enough for "sell1" only, while 30 meet both trackers. Player 1 has 30 as well,
    // so its absence from the unlocks comes from the missing network player alone.
    m_profiles[0].m_itemsSold = 1;
    m_profiles[1].m_itemsSold = 30;
    m_profiles[2].m_itemsSold = 30;
    m_users[1].SetNetworkPlayer(nullptr);  // no local network player: not eligible
    m_manager->QueueUpdate(kAchievementEventItemSold);
    m_manager->Tick(0.0f);
    // The players share the account's states: once player 0 has "sell1",
    // player 2 finds it unlocked; "sell30" is player 2's.
    using Unlock = std::pair<int32_t, std::string>;
    // The order of the list matters too: "sell1" is unlocked before "sell30".
    EXPECT_EQ(m_listener->m_unlocks,
              (std::vector<Unlock>{{0, "extraterrestrial exchange"}, {2, "economist"}}));
    EXPECT_EQ(m_manager->GetQueuedRequestCount(), 0u);
}

TEST_F(AchievementTest, RequestsWaitForAnEligibleUser)
{
    LoadLocalStates();
    for (auto& user : m_users)
        user.SetNetworkPlayer(nullptr);
    m_profiles[0].m_itemsSold = 1;
    m_manager->QueueUpdate(kAchievementEventItemSold);
    m_manager->Tick(0.0f);
    // A tick that finds nobody eligible must keep the request instead of using it up.
    EXPECT_EQ(m_manager->GetQueuedRequestCount(), 1u);
    // One player becomes eligible again, and the same request is served without being queued a
    // second time.
    m_users[0].SetNetworkPlayer(m_net[0].get());
    m_manager->Tick(0.0f);
    EXPECT_EQ(m_listener->m_unlocks.size(), 1u);
}

TEST_F(AchievementTest, UnknownAndUnlockedStatesAreNeverEvaluated)
{
    // The same event is sent three times: before the states are loaded, after, and once more when
    // the achievement is already unlocked. Only the middle one may unlock.
    m_profiles[0].m_itemsSold = 1;
    m_manager->QueueEvent(0, kAchievementEventItemSold);
    m_manager->Tick(0.0f);
    EXPECT_TRUE(m_listener->m_unlocks.empty()) << "states not loaded (-1)";
    LoadLocalStates();
    m_manager->QueueEvent(0, kAchievementEventItemSold);
    m_manager->Tick(0.0f);
    ASSERT_EQ(m_listener->m_unlocks.size(), 1u);
    m_manager->QueueEvent(0, kAchievementEventItemSold);
    m_manager->Tick(0.0f);
    EXPECT_EQ(m_listener->m_unlocks.size(), 1u) << "unlocked (1): not again";
    EXPECT_EQ(m_manager->GetPopupQueueSize(), 1u) << "local mode: one popup per unlock (no popup item yet)";
}

TEST_F(AchievementTest, RequestsWhileDisabledAreDroppedAndQueuedOnesWait)
{
    LoadLocalStates();
    m_profiles[0].m_itemsSold = 1;
    m_manager->QueueEvent(0, kAchievementEventItemSold);
    m_manager->SetEnabled(false);
    m_manager->QueueEvent(1, kAchievementEventItemSold);
    m_manager->QueueUpdate(kAchievementEventProfile);
    // Only the request from before the switch is left; the two sent while disabled never entered
    // the queue.
    EXPECT_EQ(m_manager->GetQueuedRequestCount(), 1u);
    m_manager->Tick(0.0f);
    EXPECT_TRUE(m_listener->m_unlocks.empty());
    KyEntityMessage bonus(KyHash::Compute("InformCompletedBonusWave"));
    // While disabled the manager does not claim the message.
    EXPECT_EQ(m_manager->HandleMessage(bonus), kMsgResultNotHandled);
    KyAchievementProgress progress;
    EXPECT_TRUE(m_manager->GetAchievementProgress(0, "sell1", progress)) << "the guide still answers";
}

TEST_F(AchievementTest, RequestsMergePerUserAndStayBounded)
{
    // Uses 40 user indices, far more than the four seats, to press against the limit. Index 2
    // comes up at 2, 42 and 82 with bits 2, 6 and 10, which belong in one request.
    for (int32_t i = 0; i < 100; ++i)
        m_manager->QueueEvent(i % 40, 1u << (i % 12));
    EXPECT_LE(m_manager->GetQueuedRequestCount(), KyAchievementManager::kMaxQueuedRequests);
    // A full round of other users must not crowd this event out: its bit has to be in the request
    // for user 2.
    m_manager->QueueEvent(2, kAchievementEventItemSold);
    const auto requests = m_manager->GetQueuedRequests();
    const auto user2 = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.userIndex == 2; });
    ASSERT_NE(user2, requests.end());
    EXPECT_NE(user2->eventMask & kAchievementEventItemSold, 0u);
}

TEST_F(AchievementTest, DeathsQueueForTheKillerOrEveryoneWhenAPlayerDies)
{
    // Only the player has a control component, which is how the manager tells a player from an
    // enemy and finds the slot.
    auto* player = new KyEntity();
    auto* control = new KyPlayerControlComponent();
    control->SetPlayerIndex(1);
    player->AddComponent(control);
    const KyEntityHandle enemy = (new KyEntity())->GetHandle();
    struct Case
    {
        KyEntityHandle killer, victim;
        int32_t expected;  // -2: nothing queued
    };
    // A player who kills queues for its own slot, 1. A player who dies queues for everyone, -1. An
    // enemy killed by an enemy concerns no one, so nothing is queued.
    for (const Case& c : {Case{player->GetHandle(), enemy, 1}, Case{enemy, player->GetHandle(), -1},
                          Case{enemy, enemy, -2}})
    {
        KyMetricsPlayerStatsMessage::tDeathInfo info;
        info.killer = c.killer;
        info.victim = c.victim;
        KyEntityMessage message(KyHash::Compute("PlayerStatsDeath"));
        // The message carries only the address of info, so info has to live until HandleMessage
        // returns.
        message.SetArgument(&info);
        // The message counts as handled even in the third case, where it queues nothing.
        EXPECT_EQ(m_manager->HandleMessage(message), kMsgResultHandled);
        const auto requests = m_manager->GetQueuedRequests();
        if (c.expected == -2)
            EXPECT_TRUE(requests.empty());
        else
        {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].userIndex, c.expected);
            EXPECT_EQ(requests[0].eventMask, uint32_t(kAchievementEventPlayerStats));
        }
        m_manager->SetEnabled(true);
        // Empty the queue: process with no eligible user does not, so recreate.
        m_manager = std::make_unique<KyAchievementManager>(&m_userManager, nullptr, m_metrics.get());
    }
}

// An ability names its owner as the relic container sends it (a pointer); the
// owner's slot comes from its player control.
TEST_F(AchievementTest, AnActivatedAbilityQueuesForItsOwnersSlot)
{
    auto* player = new KyEntity();
    auto* control = new KyPlayerControlComponent();
    control->SetPlayerIndex(2);
    player->AddComponent(control);
    const KyEntityHandle owner = player->GetHandle();
    KyEntityMessage message(KyHash::Compute("InformAbilityActivated"));
    // The type is spelled out as a pointer to const so that it matches what the handler reads
    // back; the handle itself must stay alive during the call.
    message.SetArgument<const KyEntityHandle*>(&owner);
    m_manager->HandleMessage(message);
    const auto requests = m_manager->GetQueuedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].userIndex, 2);
}

TEST_F(AchievementTest, MissionCompleteIsPendingUntilTheLevelEnds)
{
    KyEntityMessage pending(KyHash::Compute("InformPendingMissionComplete"));
    EXPECT_EQ(m_manager->HandleMessage(pending), kMsgResultHandled);
    // The flag and the queued request are separate: the request is there at once, while the flag
    // stays up until the LevelEnd message clears it.
    EXPECT_TRUE(m_manager->IsMissionCompletePending());
    ASSERT_EQ(m_manager->GetQueuedRequests().size(), 1u);
    EXPECT_EQ(m_manager->GetQueuedRequests()[0].eventMask, uint32_t(kAchievementEventMissionComplete));
    KyEntityMessage end(KyHash::Compute("LevelEnd"));
    EXPECT_EQ(m_manager->HandleMessage(end), kMsgResultHandled);
    EXPECT_FALSE(m_manager->IsMissionCompletePending());
}

TEST_F(AchievementTest, AnUnknownCodeNameHasNoProgress)
{
    KyAchievementProgress progress;
    // A value no lookup here gives, to show that a failed call leaves the caller's result
    // untouched.
    progress.percentage = 77;
    EXPECT_FALSE(m_manager->GetAchievementProgress(0, "nosuchthing", progress));
    EXPECT_EQ(progress.percentage, 77);
    // An index of -1 means everyone when queueing, but a progress lookup needs one player and
    // refuses it.
    EXPECT_FALSE(m_manager->GetAchievementProgress(-1, "sell1", progress));
    m_profiles[0].m_itemsSold = 15;
    // 15 of 30 sales is 50 percent. This works without loaded states, and an unknown state does
    // not read as unlocked.
    ASSERT_TRUE(m_manager->GetAchievementProgress(0, "sell30", progress));
    EXPECT_EQ(progress.percentage, 50);
    EXPECT_FALSE(progress.unlocked);
}

TEST_F(AchievementTest, TheInsaneBossTrackerCountsEachBossOnce)
{
    // The bosses to beat are taken from the objective templates, so this test installs design data
    // of its own with two of them.
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    for (const char* boss : {"wasp", "juiceman"})
    {
        KyObjectiveParams params;
        params.id = boss;
        KyObjectiveProperties properties = {{"killbossachievementid", boss}};
        auto* kill = new KyKillEnemyGroupGameObjectiveTemplate(params, properties);
        kill->killBossAchievementId = boss;
        ASSERT_TRUE(design.GetObjectiveDataManager()->AddTemplate(kill));
    }
    m_profiles[0].AddInsaneBossCompletion(KyHash::Compute("wasp"));
    // The repeat must not raise the count: progress below is 1 of 2, so 50 percent, and not 100.
    m_profiles[0].AddInsaneBossCompletion(KyHash::Compute("wasp"));
    EXPECT_FALSE(Tracker("insaneboss").IsAchieved(Context(0, kAchievementEventProfile)))
        << "one boss beaten twice is not both bosses";
    EXPECT_EQ(Progress("insaneboss", Context(0, 0)), 50);
    m_profiles[0].AddInsaneBossCompletion(KyHash::Compute("juiceman"));
    EXPECT_TRUE(Tracker("insaneboss").IsAchieved(Context(0, kAchievementEventProfile)));
    // The design data is local to this test, so the shared pointer to it is cleared before it goes
    // out of scope.
    KyGameDesignData::SetInstance(nullptr);
}

TEST_F(AchievementTest, LocalUnlocksQueueOnePopupEachShownOneAtATime)
{
    LoadLocalStates();
    m_manager->CreateNotificationItem();
    ASSERT_NE(m_manager->GetNotificationItem(), nullptr);
    EXPECT_FALSE(m_manager->GetNotificationItem()->IsVisible()) << "hidden until an unlock";
    // 30 sales meet "sell1" and "sell30" in the same tick, which gives two popups from a single
    // event.
    m_profiles[0].m_itemsSold = 30;
    m_manager->QueueEvent(0, kAchievementEventItemSold);
    m_manager->Tick(0.0f);
    ASSERT_EQ(m_listener->m_unlocks.size(), 2u);
    EXPECT_TRUE(m_manager->GetNotificationItem()->IsShowing());
    EXPECT_STREQ(m_manager->GetNotificationItem()->GetCodeName(), "sell1") << "the first unlock first";
    // The popup on screen has already left the queue, so of the two unlocks only "sell30" is still
    // counted.
    EXPECT_EQ(m_manager->GetPopupQueueSize(), 1u) << "the second waits";
    // No time passes in this tick, so the first popup is still showing and the second must not
    // replace it.
    m_manager->Tick(0.0f);
    EXPECT_STREQ(m_manager->GetNotificationItem()->GetCodeName(), "sell1");
    EXPECT_EQ(m_manager->GetPopupQueueSize(), 1u);
}
