// The post-level and post-level-metrics sub-states.
#include "game/flow/KyPostLevelStates.h"
#include "game/flow/KyBetweenLevels_local.h"
#include "game/flow/KyRunMission_local.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/level/KyLevelManager.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyPostLevelBackgroundMenu.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/services/KyAchievementManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyGameUserMissionStatsMessageHandler.h"
#include "game/services/KyLeaderboardManager.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfileExchangeHandler.h"

namespace
{
// A request with this id is answered by OnRequestBeginJoinMessage with the id below.
constexpr uint8_t kPostLevelMsgBeginJoin = 32;
constexpr uint8_t kPostLevelMsgJoinAnswer = 36;
// Used in both directions: OnExchangeProfileEvent receives this id and also sends its answer under
// it.
constexpr uint8_t kPostLevelMsgExchangeProfile = 148;
constexpr uint32_t kPostLevelAchievementEvent = 16;
// Subscribers find this message by the hash of its name, so changing the text cuts them off
// without a build error.
constexpr uint32_t kPostLevelMsgInformBeginPostLevel = KyHash::Compute("InformBeginPostLevel");

// Gives the registered menu as its own type, or null when there is no manager, the name is not
// registered or the menu is of another type. One null test at the caller covers all three.
template <class Menu>
Menu* PostLevelMenu(KyMenuManager* menus, const char* name)
{
    return menus != nullptr ? dynamic_cast<Menu*>(menus->FindRegisteredMenu(name)) : nullptr;
}

// --- Nested states ----------------------------------------------------------------

class PostLevelNestedBase : public KyBaseEmptyState
{
public:
    explicit PostLevelNestedBase(KyPostLevelState* owner) : m_owner(owner) {}

protected:
    // Borrowed. The owner takes the nested stack down in Shutdown, which its destructor also
    // calls, so the pointer outlasts the state's use of it.
    KyPostLevelState* m_owner;
};

// First nested step: the machines exchange their profiles before any results are worked out. The
// later steps follow in the order quirk metrics, remote statistics, run.
class PostLevelExchangeProfileState : public PostLevelNestedBase
{
public:
    explicit PostLevelExchangeProfileState(KyPostLevelState* owner)
        : PostLevelNestedBase(owner),
          m_exchange(dynamic_cast<KyGameUserManager*>(owner->GetUsers()), owner->GetSessions())
    {
    }
    void OnEnter(const char*) override
    {
        m_exchange.Configure(KyPostLevelState::kExchangeContext);
        m_exchange.Begin();
    }
    void Tick(float dt) override
    {
        const int32_t result = m_exchange.Update(dt);
        // Results 1 and 2 both lead on to the next step; with any other value the exchange is
        // polled again on the next tick.
        if (result == 1 || result == 2)
            m_owner->ChangeNestedState("ExchangePlayerQuirkMetricsDataState");
    }
    // The exchange is ended both on a change of state and when the stack is destroyed, so closing
    // the screen halfway does not leave it running.
    void OnExit(const char*) override { m_exchange.End(); }
    void OnDestroy() override { m_exchange.End(); }

private:
    KyGameUserProfileExchangeHandler m_exchange;
};

// Second step: waits on every tick until the owner reports the quirk metrics of the other machines
// as ready. It has no time limit of its own.
class PostLevelQuirksState : public PostLevelNestedBase
{
public:
    using PostLevelNestedBase::PostLevelNestedBase;
    void Tick(float) override
    {
        if (m_owner->AreRemoteQuirksReady())
            m_owner->ChangeNestedState("WaitForRemoteStatsState");
    }
};

// Third step: waits for the other machines' statistics and then has the owner show the results.
// Without a statistics delegate there is nothing to wait for, and it goes to the run state without
// calling ShowResults.
class PostLevelWaitForStatsState : public PostLevelNestedBase
{
public:
    using PostLevelNestedBase::PostLevelNestedBase;
    void Tick(float) override
    {
        if (!m_owner->HasRemoteStatsDelegate())
        {
            m_owner->ChangeNestedState("RunState");
            return;
        }
        if (!m_owner->AreRemoteStatsReady())
            return;
        // The results come before the change of state. When the screens are skipped, the owner's
        // Tick raises done as soon as the top state is RunState, and by then the level result has
        // to be recorded.
        m_owner->ShowResults();
        m_owner->ChangeNestedState("RunState");
    }
};

// Last step, held while the result screens are up. It listens for profile messages, and on the
// host it lets in the users who were kept on hold.
class PostLevelRunState : public PostLevelNestedBase
{
public:
    using PostLevelNestedBase::PostLevelNestedBase;
    void OnEnter(const char*) override
    {
        m_elapsed = 0.0f;
        m_owner->SubscribeProfileEvents(true);
    }
    void Tick(float dt) override
    {
        m_elapsed += dt;
        // Only the host releases users, and only after the delay. The time is not reset after
        // that, so the checks below run on every later tick and also catch a user put on hold
        // later.
        if (m_elapsed <= KyPostLevelState::kHoldReleaseDelay || !m_owner->IsHost())
            return;
        KyMenuManager* menus = m_owner->GetMenus();
        // Nobody is let in while a relic is still being chosen.
        if (menus != nullptr && menus->IsMenuActive("ChooseRelicMenu"))
            return;
        auto* users = dynamic_cast<KyGameUserManager*>(m_owner->GetUsers());
        // Only users whose profiles every machine holds are let in.
        if (users != nullptr && users->GetOnHoldMask() != 0)
            users->ResolveOnHoldUsers();
    }
    // Both ways out unsubscribe. SubscribeProfileEvents ignores a call that changes nothing, so it
    // does not matter if both run.
    void OnExit(const char*) override { m_owner->SubscribeProfileEvents(false); }
    void OnDestroy() override { m_owner->SubscribeProfileEvents(false); }

private:
    float m_elapsed = 0.0f;
};
}  // namespace

// --- Post level --------------------------------------------------------------------------

KyPostLevelState::KyPostLevelState(KyGameManager* game, KyMenuManager* menus, KyGameUserManagerBase* users,
                                   KyGameSessionManagerBase* sessions)
    : m_game(game), m_menus(menus), m_users(users), m_sessions(sessions)
{
}

KyPostLevelState::~KyPostLevelState() { Shutdown(); }

bool KyPostLevelState::IsHost() const { return m_users == nullptr || m_users->IsHost(); }

// Rates a level time against the average, rising steeply towards the full-bonus time. With an
// average of 200 s, startPercent 100, fullPercent 50 and scale 1, the bonus starts below 200 s and
// is full at 100 s. At 150 s u is 0.5, and (100^0.5 - 1) / 99 gives about 0.09; at 100 s or less u
// is 1 and the result is 1.
float KyPostLevelState::ComputeSpeedBonus(float seconds, float averageSeconds, const KySpeedBonusSettings& settings)
{
    const float start = settings.startPercent / 100.0f * averageSeconds;
    const float full = settings.fullPercent / 100.0f * averageSeconds;
    // Written as a negation so that a NaN time or start also ends here with no bonus.
    if (!(seconds < start))
        return 0.0f;
    // Equal start and full times would divide by zero; any time below them then earns the full
    // bonus.
    float u = full != start ? (seconds - start) / (full - start) : 1.0f;
    if (!(u > 0.0f))
        u = 0.0f;  // also a NaN
    if (u > 1.0f)
        u = 1.0f;
    return (settings.scale * std::pow(100.0f, u) - 1.0f) / 99.0f;
}

// Fits a 64-bit score into the 32 bits a leaderboard takes by clamping rather than wrapping: -5
// becomes 0 and 5000000000 becomes 4294967295.
uint32_t KyPostLevelState::LeaderboardScore(int64_t levelScore)
{
    if (levelScore < 0)
        return 0;
    return uint64_t(levelScore) > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(levelScore);
}

// Unpacks one user's raw statistics words and grade block into the figures the results menu takes.
// Both outputs are reset first, so a user index out of range yields default values rather than
// those of an earlier call.
void KyPostLevelState::ReadUserFigures(const KyPostLevelStatsData& stats, int32_t user, KyPostLevelUserStats& figures,
                                       KyPostLevelUserGrades& grades)
{
    figures = KyPostLevelUserStats();
    grades = KyPostLevelUserGrades();
    if (user < 0 || user >= KyPostLevelStatsData::kUsers)
        return;
    // A reference to an array of exactly 14 words: if the record's length changes, this line no
    // longer compiles and the indices below have to be checked again.
    const uint32_t(&words)[14] = stats.entries[user].words;
    // Reads a word's bits as a float, so the word 0x3F800000 gives 1.0. Infinities and NaN become
    // 0, which keeps them out of the menu's figures.
    const auto figure = [&](int32_t word) {
        const float value = std::bit_cast<float>(words[word]);
        return std::isfinite(value) ? value : 0.0f;
    };
    figures.unused = words[0];  // deaths
    figures.kills = words[1];
    // The boss flag belongs to the level and is the same for each user. Word 2 of the user's
    // record is not read.
    figures.bossInLevel = stats.bossInLevel != 0;
    figures.damageDealt = figure(3);
    figures.damageReceived = figure(4);
    figures.damageDealtHq = figure(5);
    figures.damageAbsorbed = figure(6);
    figures.damageDefended = figure(7);
    figures.damageDeflected = figure(8);
    figures.lifestealPotential = figure(9);
    figures.lifesteal = figure(10);
    figures.lifesteal2Potential = figure(11);
    figures.lifesteal2 = figure(12);
    figures.healthRegenerated = figure(13);
    // In the block, word 0 is followed by the three grades in words 1 to 3. The personal-best
    // flags are single bytes that start at kBestFlagsAt.
    const KyPostLevelStatsData::StatBlock& block = stats.statBlocks[user];
    grades.unused = block.GetWord(0);
    for (int32_t g = 0; g < 3; ++g)
        grades.grades[g] = int32_t(block.GetWord(1 + g));
    for (int32_t b = 0; b < KyPostLevelStatsData::StatBlock::kBestFlags; ++b)
        grades.best[b] = block.bytes[KyPostLevelStatsData::StatBlock::kBestFlagsAt + b] != 0;
}

// Rounds the played time to the nearest second: 59.4 gives 59 and 59.5 gives 60. Without a level
// it is 0.
int32_t KyPostLevelState::GetLevelSeconds() const
{
    const float played = m_level != nullptr ? m_level->GetPlayedTime() : 0.0f;
    return int32_t(played + 0.5f);
}

// Closes the level's records, hooks up the session and starts the chain of nested states.
// m_levelResults must be filled before this, since the outcome is read here and Shutdown resets
// it.
void KyPostLevelState::OnEnter(const char*)
{
    // Tells Shutdown that there is something to undo.
    m_entered = true;
    // Each level shows its own rank: a better rank of an earlier level of the
    // mission is not carried over.
    m_bestRank = 0xFFFFFFFFu;
    KyMissionProfileSteps::Get()->CompleteCurrentNodeMapNode(m_users);
    const int32_t seconds = GetLevelSeconds();
    if (m_metrics != nullptr)
    {
        const bool outcome = m_levelResults.levelFailed == 0;
        m_metrics->EndLevel(true, outcome, seconds);
    }
    if (m_sessions != nullptr)
        m_sessions->GetPlayerLeavingList().Add(&KyPostLevelState::OnUserLeft, this);
    CreateNestedStates();
    ChangeNestedState("ExchangeProfileState");
    KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr;
    // The flag keeps the handler from being added a second time if the state is entered again
    // without a Shutdown in between.
    if (dispatcher != nullptr && !m_subscribedToJoinRequests)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelState::SubscribeSessionMessages",
              "Subscribing to MSGID_JOIN_REQUEST_BEGIN_JOIN");
        dispatcher->AddHandler<KyPostLevelState, &KyPostLevelState::OnRequestBeginJoinMessage>(kPostLevelMsgBeginJoin,
                                                                                              this);
        m_subscribedToJoinRequests = true;
    }
}

// Builds the nested stack afresh, taking down one that is still there. The names given here are
// the ones the nested states pass to ChangeNestedState and Tick compares with, so a renamed state
// has to be changed in those places too.
void KyPostLevelState::CreateNestedStates()
{
    if (m_nestedStates != nullptr)
    {
        m_nestedStates->Shutdown();
        delete m_nestedStates;
    }
    m_nestedStates = new KyStateStack();
    m_nestedStates->AddState("IdleState", new KyBaseEmptyState());
    m_nestedStates->AddState("ExchangeProfileState", new PostLevelExchangeProfileState(this));
    m_nestedStates->AddState("ExchangePlayerQuirkMetricsDataState", new PostLevelQuirksState(this));
    m_nestedStates->AddState("WaitForRemoteStatsState", new PostLevelWaitForStatsState(this));
    m_nestedStates->AddState("RunState", new PostLevelRunState(this));
    // Starts in an empty state, so nothing runs until OnEnter selects the profile exchange.
    m_nestedStates->ChangeState("IdleState");
}

void KyPostLevelState::ChangeNestedState(const char* name)
{
    if (m_nestedStates != nullptr)
        m_nestedStates->ChangeState(name);
}

// Null while there is no nested stack, which is the case before OnEnter and after Shutdown.
const char* KyPostLevelState::GetNestedStateName() const
{
    return m_nestedStates != nullptr ? m_nestedStates->GetTopStateName() : nullptr;
}

// Raises done either when the screens are to be skipped and the nested states have reached
// RunState, or when a missing menu asked to go on. In the skip case done is raised on each tick
// until the state is left.
void KyPostLevelState::Tick(float dt)
{
    PollLeaderboards();
    const char* nested = GetNestedStateName();
    if ((m_levelResults.skipPostLevelScreens != 0 && nested != nullptr && std::strcmp(nested, "RunState") == 0) ||
        TakeGoOnWithoutMenu())
        m_done.Invoke();
    // Tested here again because a listener of m_done may have shut this state down, which deletes
    // the stack.
    if (m_nestedStates != nullptr)
        m_nestedStates->Update(dt);
}

// Collects the results of the posted scores and passes the best rank to the results menu. A slot
// of 0 is empty. Once a post has succeeded, its transaction is released and its slot set to 0, so
// it is counted once.
void KyPostLevelState::PollLeaderboards()
{
    if (m_leaderboards == nullptr)
        return;
    bool unresolved = false;
    bool finished = false;
    for (uint32_t& request : m_leaderboardRequests)
    {
        if (request == 0)
            continue;
        KyLeaderboardPostResult result;
        // No result yet, or state 0: the request stays in its slot and is asked about again on the
        // next tick.
        if (!m_leaderboards->GetPostResult(request, result) || result.m_state == 0)
            continue;  // still running
        if (result.m_state != 1)
        {
            // The failed request keeps its slot until CancelLeaderboardRequests, so it holds back
            // the rank on later ticks as well.
            unresolved = true;  // a failed post: its rank never shows
            continue;
        }
        const uint32_t rank = uint32_t(result.m_rank);
        // A lower rank is better. A negative rank turns into a very large unsigned number, for
        // example -1 into 4294967295, and so does not replace the best one.
        if (rank < m_bestRank)
            m_bestRank = rank;
        m_leaderboards->ReleaseTransaction(request);
        request = 0;
        finished = true;
    }
    if (!unresolved && finished)
        if (auto* menu = PostLevelMenu<KyPostLevelV2Menu>(m_menus, "PostLevelV2Menu"))
            menu->SetGlobalRank(int64_t(m_bestRank));
}

// Compares the level time with the average for the same number of players. Failed, tutorial, bonus
// and HQ levels earn no speed bonus, and neither does a level for which no average is known.
float KyPostLevelState::ComputeBonusForLevel(int32_t seconds) const
{
    if (m_levelResults.levelFailed != 0 || m_levelResults.tutorial != 0 || m_levelResults.bonusLevel != 0 ||
        m_levelResults.hqLevel != 0 || m_metrics == nullptr || m_users == nullptr)
        return 0.0f;
    int32_t players = 0;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        // A user counts as a player with a platform user or with a seat in the session; index 0 is
        // a valid seat.
        if (user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() >= 0))
            ++players;
    }
    const KyAveragePlayerMetrics* stats = m_metrics->GetUserStats(players);
    if (stats == nullptr)
        return 0.0f;
    return ComputeSpeedBonus(float(seconds), stats->AvgLevelTimeNormal, m_speedBonus);
}

// Gathers the level's statistics, tells the entities that the post level has begun, records the
// result in the profiles, fills and opens the menus and posts the scores. Recording, scores and
// achievements do not depend on the screens being shown, so they also happen when the screens are
// skipped.
void KyPostLevelState::ShowResults()
{
    KyGameSessionUtils::ClearAllEntityCreateRequests();
    const int32_t seconds = GetLevelSeconds();
    // make_unique value-initializes the block, so without a fill callback the steps below work on
    // default figures.
    auto stats = std::make_unique<KyPostLevelStatsData>();
    if (m_fillStats != nullptr)
        m_fillStats(m_fillOwner, *stats);
    // Worked out before the message below, whose aggressionTime field carries it.
    m_lastSpeedBonus = ComputeBonusForLevel(seconds);

    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyPostLevelBeginMessageData payload;
        payload.levelScore = uint64_t(stats->levelScore);
        payload.hqLevelCompleted = m_levelResults.hqLevel != 0;
        payload.ignore = m_levelResults.tutorial != 0;
        payload.failed = m_levelResults.levelFailed != 0;
        payload.aggressionTime = m_lastSpeedBonus;
        KyEntityMessage message(kPostLevelMsgInformBeginPostLevel);
        // The message holds only a pointer to the local payload, which is gone at the end of this
        // block. A subscriber that needs the data later has to copy it.
        message.SetArgument<const KyPostLevelBeginMessageData*>(&payload);
        entities->SendMsgToSubscribers(message);
    }

    // The mission is completed only by an HQ level that was not failed. Any other level that was
    // won ends with completed and levelFailed both false.
    const bool completed = m_levelResults.levelFailed == 0 && m_levelResults.hqLevel != 0;
    const bool skip = m_levelResults.skipPostLevelScreens != 0;
    if (m_menus != nullptr)
    {
        if (auto* background = PostLevelMenu<KyPostLevelBackgroundMenu>(m_menus, "PostLevelBackgroundMenu"))
        {
            // The menu is a registered one that is used again for each level, so the last level's
            // checkpoints go before the new ones are added.
            background->ClearCheckpoints();
            for (const int32_t kind : stats->checkpointKinds)
                background->AddCheckpoint(kind);
            // The menu keeps a pointer to this state for the query. Shutdown takes it back.
            background->SetLoadGate(this, &KyPostLevelState::AreRemoteStatsReadyQuery);
            background->SetBackgroundClipName(stats->background.CStr());
            background->SetLevelFailed(m_levelResults.levelFailed != 0);
        }
        IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
        // A machine that joined after the level did not play it, so its profiles record no result.
        if (m_levelResults.joinedAfterLevel == 0)
            steps->RecordLevelResultForCurrentUsers(m_users, completed, m_levelResults);
        // Asked after the result is recorded, so the answer reflects the profiles as that step
        // left them.
        const bool relicPending = steps->AnyUserHasPendingRelicChoice(m_users);
        if (skip)
            KyGameUserProfileUtils::TransferCollectedItemsToInventories();  // the results screen is not shown
        else
        {
            if (auto* results = PostLevelMenu<KyPostLevelV2Menu>(m_menus, "PostLevelV2Menu"))
            {
                // Leaving the results menu leads through RaiseDone to m_done, which ends this
                // state.
                results->GetExitListeners().Add(&KyPostLevelState::RaiseDone, this);
                KyPostLevelV2Results record;
                record.skipToExit = KyGameManager::GetBuildMode() == 1 && m_levelResults.levelFailed != 0;
                record.missionFailed = m_levelResults.levelFailed != 0;
                record.rewardsPending = relicPending;
                record.playMode = KyGameManager::GetBuildMode();
                // Negative scores are raised to 0 before the cast; -1 would otherwise show as
                // 18446744073709551615.
                record.teamScore = uint64_t(std::max<int64_t>(stats->levelScore, 0));
                record.bestTeamScore = uint64_t(std::max<int64_t>(stats->previousBestScore, 0));
                // The loot boxes are the ordinary items the players kept;
                // the lit ones the special items (hearts aside).
                record.lootBoxes = stats->unsecuredItems;
                record.litLootBoxes = stats->unsecuredNonHeartItems;
                record.mothershipCoins = stats->mothershipCoins;
                record.lootSeed = m_levelResults.seed;
                record.deadUserMask = m_levelResults.usersOutOfLives;
                record.presentUserMask = m_levelResults.activeUsers;
                // The position of each value is its index in levelFlags.flags, so the order must
                // not change. The fourth is set for every level.
                const bool flags[5] = {stats->hqLevel != 0, stats->bonusLevel != 0, stats->checkpointLevel != 0, true,
                                       stats->levelManagerState != 0};
                std::copy(std::begin(flags), std::end(flags), record.levelFlags.flags);
                for (int32_t i = 0; i < KyPostLevelStatsData::kUsers; ++i)
                {
                    record.quirks[i] = KyPlayerQuirkMetrics::Read(stats->quirks[i].bytes);
                    ReadUserFigures(*stats, i, record.stats[i], record.grades[i]);
                }
                // The record is handed over before the menu is pushed further down, so the menu
                // has its figures when it opens.
                results->SetResults(record);
            }
            else
                GoOnWithoutMenu("KyPostLevelState::ShowResults", "PostLevelV2Menu");
            auto* relic = PostLevelMenu<KyChooseRelicMenu>(m_menus, "ChooseRelicMenu");
            if (relic != nullptr)
                relic->GetDoneEvent().Add(&KyPostLevelState::OnRelicChosen, this);
            else if (relicPending)
                KyLog(kLogWarning, g_logChannelDefault, "KyPostLevelState::ShowResults",
                      "The menu 'ChooseRelicMenu' is not registered: the relics are chosen later");
            // The background goes first so that the other menu lies on top of it. An open relic
            // choice comes before the results, which OnRelicChosen then pushes. If the relic menu
            // is missing, the results open directly.
            m_menus->PushMenu("PostLevelBackgroundMenu");
            m_menus->PushMenu(relicPending && relic != nullptr ? "ChooseRelicMenu" : "PostLevelV2Menu");
        }
    }
    PostLeaderboards(*stats);
    if (m_achievements != nullptr)
        m_achievements->QueueUpdate(kPostLevelAchievementEvent);
}

// Posts the team score for one local user who has a platform user and a profile whose difficulty
// category is not 0. Nothing is posted if the level does not ask for it or this machine joined
// after it.
void KyPostLevelState::PostLeaderboards(const KyPostLevelStatsData& stats)
{
    if (m_levelResults.postLeaderboardScores != 1 || m_levelResults.joinedAfterLevel != 0 ||
        m_leaderboards == nullptr || m_users == nullptr || m_sessions == nullptr)
        return;
    const char* prefix = m_sessions->GetServicePathPrefix();
    const uint32_t levelBoard = m_leaderboards->FindLeaderboard("levelscore0");
    const uint32_t dayBoard = m_leaderboards->FindLeaderboard("score24h");
    const uint32_t score = LeaderboardScore(stats.levelScore);
    // Any request still in the slots is cancelled before they are written again; otherwise its
    // handle would be lost and could no longer be released.
    CancelLeaderboardRequests();
    // There are only four request slots.
    for (int32_t i = 0; i < m_users->GetUserCount() && i < 4; ++i)
    {
        auto* user = dynamic_cast<KyGameUser*>(m_users->GetActiveGameUser(i));
        if (user == nullptr || user->GetNetworkPlayer() == nullptr || !user->GetNetworkPlayer()->IsLocal() ||
            user->GetPlatformUser() == nullptr || user->m_profile == nullptr ||
            user->m_profile->GetDifficultyCategory() == 0)
            continue;
        m_leaderboardRequests[i] = m_leaderboards->PostScore(prefix, levelBoard, user->GetPlatformUser(), score);
        // Only the level board's rank is shown. The result of the day's board is not read, so its
        // transaction is released at once and takes no slot.
        if (const uint32_t day = m_leaderboards->PostScore(prefix, dayBoard, user->GetPlatformUser(), score))
            m_leaderboards->ReleaseTransaction(day);
        break;  // one user per machine
    }
}

void KyPostLevelState::CancelLeaderboardRequests()
{
    for (uint32_t& request : m_leaderboardRequests)
    {
        if (request != 0 && m_leaderboards != nullptr)
            m_leaderboards->CancelTransaction(request);
        // The slot is emptied even when there is no leaderboard service left to cancel with, so
        // PollLeaderboards does not ask for it again.
        request = 0;
    }
}

// The listener lists call a plain function with a context pointer, and this turns that pointer
// back into the state.
void KyPostLevelState::RaiseDone(void* self) { static_cast<KyPostLevelState*>(self)->m_done.Invoke(); }

void KyPostLevelState::OnRelicChosen(void* self)
{
    auto* state = static_cast<KyPostLevelState*>(self);
    if (state->m_menus == nullptr)
        return;
    // The choice is made: the results come next, and a later level does not ask again.
    if (IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get())
        steps->ResolvePendingRelicChoices(state->m_users);
    // Only the relic menu is taken away. The background stays up under the results.
    state->m_menus->RemoveMenu("ChooseRelicMenu");
    state->m_menus->PushMenu("PostLevelV2Menu");
}

bool KyPostLevelState::AreRemoteStatsReadyQuery(void* self)
{
    return static_cast<KyPostLevelState*>(self)->AreRemoteStatsReady();
}

// Clears the bit of the user who left. If slot 2 leaves, a mask of binary 1111 becomes 1011.
// ShowResults passes this mask on as the users present, and the answer to a joining machine is
// made from the same results.
void KyPostLevelState::OnUserLeft(void* self, KyGameUserBase* user)
{
    auto* state = static_cast<KyPostLevelState*>(self);
    if (state->m_users == nullptr || user == nullptr)
        return;
    for (int32_t i = 0; i < state->m_users->GetUserCount() && i < 4; ++i)
        if (state->m_users->m_users[i] == user)
            state->m_levelResults.activeUsers &= ~(1u << i);
}

// Adds or removes the handler only when that changes something. A second handler would answer each
// message twice, and the nested state may call this with false more than once.
void KyPostLevelState::SubscribeProfileEvents(bool on)
{
    KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr;
    if (dispatcher == nullptr || on == m_subscribedToProfileEvents)
        return;
    if (on)
        dispatcher->AddHandler<KyPostLevelState, &KyPostLevelState::OnExchangeProfileEvent>(
            kPostLevelMsgExchangeProfile, this);
    else
        dispatcher->RemoveHandler<KyPostLevelState, &KyPostLevelState::OnExchangeProfileEvent>(
            kPostLevelMsgExchangeProfile, this);
    m_subscribedToProfileEvents = on;
}

// The host answers a machine that wants to join during the post level with the level's results, so
// that it can take part in the same screens. Returns true only when the answer was sent; on other
// machines the request is left alone.
bool KyPostLevelState::OnRequestBeginJoinMessage(const uint8_t*, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (!IsHost() || from == nullptr)
        return false;
    // Header and body are sent as one block. It starts zeroed, so bytes that nothing writes do not
    // carry leftover stack contents.
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize + KyGameSessionUtils::kPostLevelBodySize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kPostLevelMsgJoinAnswer, sizeof(message));
    // Views the bytes behind the header as an array of exactly the size Convert takes, so the body
    // is written in place without a second copy.
    auto& body = *reinterpret_cast<uint8_t(*)[KyGameSessionUtils::kPostLevelBodySize]>(
        message + KyGameSessionMessageDefs::kHeaderSize);
    KyGameSessionUtils::Convert(m_levelResults, body);
    if (!KyGameSessionUtils::SendMessageToPlayer(message, nullptr, from, kSendFlagReliable))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPostLevelState::OnRequestBeginJoinMessage",
              "Failed to respond to remote user request to join session.");
        return false;
    }
    return true;
}

// Handles profile exchange messages while the run state is up. The body starts with an event byte
// followed by a context byte. Event 2 asks for this machine's profiles, and event 1 is answered by
// the host alone. Every path returns true.
bool KyPostLevelState::OnExchangeProfileEvent(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    constexpr uint32_t kHeader = KyGameSessionMessageDefs::kHeaderSize;
    // The size is tested before the context byte is read, since a shorter message does not hold
    // it. Messages of another exchange context are ignored.
    if (message == nullptr || KyGameSessionMessageDefs::ReadSize(message) < kHeader + 2 ||
        message[kHeader + 1] != kExchangeContext)
        return true;
    const uint8_t event = message[kHeader];
    if (event == 2)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelState::RunState::OnExchangeProfileEvent",
              "Sending local profiles to sender");
        KyMissionProfileSteps::Get()->SendLocalProfilesToUser(m_users, from);
    }
    else if (event == 1 && IsHost() && from != nullptr)
    {
        // The answer is event 0 with the same context. The last two of its four body bytes stay
        // zero.
        uint8_t answer[kHeader + 4] = {};
        KyGameSessionMessageDefs::WriteHeader(answer, kPostLevelMsgExchangeProfile, sizeof(answer));
        answer[kHeader] = 0;
        answer[kHeader + 1] = kExchangeContext;
        if (!KyGameSessionUtils::SendMessage(answer, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine,
                                             from, nullptr))
            KyLog(kLogError, g_logChannelDefault, "KyPostLevelState::RunState::OnExchangeProfileEvent",
                  "Failed to send exit message");
    }
    return true;
}

// Undoes what OnEnter and ShowResults set up. The destructor calls it too, and m_entered turns a
// second call into almost nothing.
void KyPostLevelState::Shutdown()
{
    // Comes before the test of m_entered, so it also happens when the state was not entered. The
    // answer is not needed here.
    TakeGoOnWithoutMenu();
    if (!m_entered)
        return;
    m_entered = false;
    KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr;
    if (m_subscribedToJoinRequests && dispatcher != nullptr)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelState::UnsubscribeSessionMessages",
              "Unsubscribing from MSGID_JOIN_REQUEST_BEGIN_JOIN");
        dispatcher->RemoveHandler<KyPostLevelState, &KyPostLevelState::OnRequestBeginJoinMessage>(
            kPostLevelMsgBeginJoin, this);
    }
    m_subscribedToJoinRequests = false;
    if (m_sessions != nullptr)
        m_sessions->GetPlayerLeavingList().Remove(&KyPostLevelState::OnUserLeft, this);
    CancelLeaderboardRequests();
    if (m_menus != nullptr)
    {
        // The menus outlast this state, so each callback that points to it has to be removed.
        // Otherwise a menu would later call into a state that is closed or deleted. The background
        // menu itself stays up and is removed by KyPostLevelMetricsState::Close.
        if (auto* background = PostLevelMenu<KyPostLevelBackgroundMenu>(m_menus, "PostLevelBackgroundMenu"))
            background->SetLoadGate(nullptr, nullptr);
        if (auto* results = PostLevelMenu<KyPostLevelV2Menu>(m_menus, "PostLevelV2Menu"))
            results->GetExitListeners().Remove(&KyPostLevelState::RaiseDone, this);
        if (auto* relic = PostLevelMenu<KyChooseRelicMenu>(m_menus, "ChooseRelicMenu"))
            relic->GetDoneEvent().Remove(&KyPostLevelState::OnRelicChosen, this);
        m_menus->RemoveMenu("PostLevelV2Menu");
    }
    if (m_nestedStates != nullptr)
    {
        // Taken down while the session and the dispatcher are still at hand, since the nested
        // states end their exchange and remove their handler through them.
        m_nestedStates->Shutdown();
        delete m_nestedStates;
        m_nestedStates = nullptr;
    }
    // Cleared only after the nested stack is down. If it were false earlier,
    // SubscribeProfileEvents(false) would see no change, return at once and leave the handler
    // registered.
    m_subscribedToProfileEvents = false;
    // The next level starts from default results, which have to be filled again before OnEnter.
    m_levelResults = KyLevelResultsData();
}

// --- Post-level metrics ---------------------------------------------------------------------

void KyPostLevelMetricsState::SetOutcomeFlags(uint32_t value)
{
    // Splits the value into its four bytes, lowest first, whatever the byte order of the machine:
    // 0x00000100 sets m_outcome[1] to 1 and the others to 0. Byte 0 leaves out the metrics screen,
    // and byte 1 tells that the level failed.
    for (int32_t i = 0; i < 4; ++i)
        m_outcome[i] = uint8_t(value >> (8 * i));
}

// Opens the metrics menu unless outcome byte 0 says to leave it out. In that case, or without the
// menu, nothing is opened and Tick ends the state.
void KyPostLevelMetricsState::OnEnter(const char*)
{
    auto* menu = PostLevelMenu<KyPostLevelMetricsMenu>(m_menus, "PostLevelMetricsMenu");
    if (m_outcome[0] != 0)
        return;
    if (menu == nullptr)
    {
        GoOnWithoutMenu("KyPostLevelMetricsState::OnEnter", "PostLevelMetricsMenu");
        return;
    }
    menu->GetDoneEvent().Add(&KyPostLevelMetricsState::OnMenuDone, this);
    // The menu fetches its figures itself through this callback, which has to be set before the
    // menu is pushed.
    menu->SetFillStats(this, &KyPostLevelMetricsState::FillMetrics);
    // The trade-show machine goes on from a failed level without the comparison.
    menu->SetSkipToExit(KyGameManager::GetBuildMode() == 1 && m_outcome[1] != 0);
    // The metrics' header stands where the results' row of icons does.
    if (auto* background = PostLevelMenu<KyPostLevelBackgroundMenu>(m_menus, "PostLevelBackgroundMenu"))
        background->SetCheckpointsShown(false);
    m_menus->PushMenu("PostLevelMetricsMenu");
    m_menuShown = true;
}

// The metrics screen's figures: the level's statistics records and mission
// kind, and the longest mission time the statistics handler counted for the
// users of this machine.
void KyPostLevelMetricsState::FillMetrics(void* self, KyPostLevelMetricsResults& out)
{
    auto* state = static_cast<KyPostLevelMetricsState*>(self);
    out = KyPostLevelMetricsResults();
    // Without a source the menu gets the default figures set just above.
    if (state->m_fillStats == nullptr)
        return;
    auto stats = std::make_unique<KyPostLevelStatsData>();
    state->m_fillStats(state->m_fillOwner, *stats);
    out.missionKind[0] = stats->hqLevel != 0;
    out.missionKind[1] = stats->bonusLevel != 0;
    out.missionKind[2] = stats->checkpointLevel != 0;
    out.levelFailed = stats->levelSucceeded == 0;
    out.recordCount = KyPostLevelStatsData::kUsers;
    for (int32_t i = 0; i < KyPostLevelStatsData::kUsers; ++i)
    {
        // The words and bytes are copied raw. Taking them apart is left to the menu.
        std::copy(std::begin(stats->entries[i].words), std::end(stats->entries[i].words), out.defense[i]);
        std::copy(std::begin(stats->statBlocks[i].bytes), std::end(stats->statBlocks[i].bytes), out.comparison[i]);
    }
    // Starts from the level's own time, with a negative one taken as 0. A local user's longer
    // total replaces it below, so the shown time is at least that of this level.
    int64_t seconds = std::max<int64_t>(stats->levelTime, 0);
    KyGameUserManagerBase* users = state->m_game != nullptr ? state->m_game->GetGameUserManager() : nullptr;
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount() && i < KyPostLevelStatsData::kUsers; ++i)
        if (const KyGameUserBase* user = users->GetActiveGameUser(i); user != nullptr && user->m_local &&
                                                                     user->m_profile != nullptr)
            seconds = std::max<int64_t>(seconds, user->m_profile->m_currentMissionStats.totalLevelTime);
    // Limited to the int32_t range before the cast, so a very large time shows as the maximum and
    // not as a negative number.
    out.missionTime = int32_t(std::min<int64_t>(seconds, INT32_MAX));
}

void KyPostLevelMetricsState::Tick(float)
{
    // Byte 0 must be exactly 1 to end the state here, whereas OnEnter leaves the menu out for each
    // nonzero value.
    if (m_outcome[0] == 1 || TakeGoOnWithoutMenu())
        EmitDone();
}

// Takes the menus down and resets the state for its next use. With outcome byte 0 set OnEnter
// added no callbacks, so only the background, which the post level left up, has to go.
void KyPostLevelMetricsState::Close()
{
    TakeGoOnWithoutMenu();
    if (m_menus != nullptr && m_outcome[0] == 0)
    {
        if (auto* menu = PostLevelMenu<KyPostLevelMetricsMenu>(m_menus, "PostLevelMetricsMenu"))
        {
            // The menu outlasts this use of the state, so both callbacks that point to it are
            // removed before the menu is closed.
            menu->GetDoneEvent().Remove(&KyPostLevelMetricsState::OnMenuDone, this);
            menu->SetFillStats(nullptr, nullptr);
        }
        m_menus->RemoveMenu("PostLevelMetricsMenu");
        m_menus->RemoveMenu("PostLevelBackgroundMenu");
    }
    else if (m_menus != nullptr)
        m_menus->RemoveMenu("PostLevelBackgroundMenu");
    // Cleared last, since the branches above still read byte 0. SetOutcomeFlags has to be called
    // again before the next entry.
    for (uint8_t& byte : m_outcome)
        byte = 0;
    m_menuShown = false;
}
