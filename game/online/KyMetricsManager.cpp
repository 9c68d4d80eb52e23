// The metrics records and their lifecycle: sessions, missions, levels and the
// running player records.
#include "game/online/KyHealthUtils.h"
#include "game/online/KyMetricsManager.h"

#include <algorithm>
#include <ctime>

#include "engine/core/KyHash.h"
#include "engine/core/KyUtilTime.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/online/IKyMetricsGameLink.h"
#include "game/online/KyMetricsManager_local.h"

namespace KyMetricsLifecycle
{
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// A difficulty outside 0 to 2 gives an empty name instead of reading past the table.
const char* DifficultyName(int32_t difficulty)
{
    static const char* const kNames[] = {"easy", "default", "insane"};
    return difficulty >= 0 && difficulty < 3 ? kNames[difficulty] : "";
}

// The -1 that stands for "no such user" fails this test, so index results can be passed in
// unchecked.
bool SlotInRange(int32_t slot) { return slot >= 0 && slot < KyMetricsManager::kMaxPlayers; }
}  // namespace KyMetricsLifecycle

KyMetricsManager::KyMetricsManager(KyGameUserManagerBase* userManager, IKyMetricsGameLink* link)
    : m_userManager(userManager), m_link(link)
{
}

KyMetricsManager::~KyMetricsManager() { DetachReceiver(); }

// Without a user manager this machine counts as a client, and EndLevel then keeps no level.
bool KyMetricsManager::IsHost() const { return m_userManager != nullptr && m_userManager->IsHost(); }

int32_t KyMetricsManager::GetUserIndex(const KyGameUserBase* user) const
{
    if (m_userManager == nullptr || user == nullptr)
        return -1;
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        if (m_userManager->GetActiveGameUser(i) == user)
            return i;
    return -1;
}

// Each missing piece, be it link, user manager, user or loaded profile, gives the same empty name
// as an unknown difficulty.
std::string KyMetricsManager::DifficultyNameOfSlot(int32_t slot) const
{
    if (m_link == nullptr || m_userManager == nullptr || !KyMetricsLifecycle::SlotInRange(slot))
        return std::string();
    KyMetricsProfileFacts facts;
    const KyGameUserBase* user = m_userManager->GetActiveGameUser(slot);
    if (user == nullptr || !m_link->GetProfileFacts(user, facts))
        return std::string();
    return KyMetricsLifecycle::DifficultyName(facts.difficulty);
}

KyUuid KyMetricsManager::GetCurrentSessionUuid() const { return HasOpenSession() ? m_currentSession.uuid : KyUuid(); }

// These macros expand when this source file is compiled, so rebuilding other files alone leaves
// the stamp unchanged.
std::string KyMetricsManager::GetBuildStamp() { return std::string(__DATE__ " " __TIME__); }

// With the stamp "base", package 7 gives "base_override_7" and package 0 gives "base"; a null
// stamp counts as empty text.
std::string KyMetricsManager::MakeBuildName(const char* stamp, int32_t overridePackageId)
{
    std::string name = stamp != nullptr ? stamp : "";
    if (overridePackageId != 0)
        name += "_override_" + std::to_string(overridePackageId);
    return name;
}

void KyMetricsManager::BeginSession()
{
    // The built-in averages are asked for once per manager, not once per session; ClearAllRecords
    // does not reset this flag.
    if (!m_averageDefaultsApplied)
    {
        if (m_link != nullptr)
            for (int32_t count = 1; count <= kMaxPlayers; ++count)
            {
                KyAveragePlayerMetrics defaults;
                if (!m_link->GetDefaultAverageMetrics(count, defaults))
                    continue;
                // The array is indexed by player count less one: the averages for 2 players sit in
                // element 1.
                KyAveragePlayerMetrics& averages = m_averagePlayerMetrics[count - 1];
                // Each of the four groups has its own trusted flag, so defaults can fill one group
                // while data already trusted in another stays.
                if (!averages.NormalDataTrusted)
                {
                    averages.AvgLevelTimeNormal = defaults.AvgLevelTimeNormal;
                    averages.DecileDmg = defaults.DecileDmg;
                    averages.DecileKills = defaults.DecileKills;
                    averages.DecileDmgTaken = defaults.DecileDmgTaken;
                }
                if (!averages.HQDataTrusted)
                {
                    averages.AvgLevelTimeHQ = defaults.AvgLevelTimeHQ;
                    averages.DecileDmgToBoss = defaults.DecileDmgToBoss;
                    averages.DecileKillsInHq = defaults.DecileKillsInHq;
                    averages.DecileDmgTakenInHq = defaults.DecileDmgTakenInHq;
                }
                if (!averages.BonusDataTrusted)
                {
                    averages.AvgLevelTimeBonus = defaults.AvgLevelTimeBonus;
                    averages.DecileDmgInBonus = defaults.DecileDmgInBonus;
                    averages.DecileKillsInBonus = defaults.DecileKillsInBonus;
                    averages.DecileDmgTakenInBonus = defaults.DecileDmgTakenInBonus;
                }
                if (!averages.CheckpointDataTrusted)
                {
                    averages.AvgLevelTimeCheckpoint = defaults.AvgLevelTimeCheckpoint;
                    averages.DecileDmgInCheckpoint = defaults.DecileDmgInCheckpoint;
                    averages.DecileKillsInCheckpoint = defaults.DecileKillsInCheckpoint;
                    averages.DecileDmgTakenInCheckpoint = defaults.DecileDmgTakenInCheckpoint;
                }
            }
        // Set even when there was no link or it had no defaults, so later sessions do not ask
        // again.
        m_averageDefaultsApplied = true;
    }

    if (HasOpenSession())
    {
        // A session still open is closed here rather than lost. Its end time and build name must
        // be filled in before the copy goes into the table.
        FinishSession();
        if (!m_currentSession.IsEmpty())
            m_sessions.push_back(m_currentSession);
    }
    m_currentSession = KySessionMetrics();
    // The id is worked out from the stored sessions, so the previous one has to be in the table by
    // now. A nonzero id is also what makes HasOpenSession true.
    m_currentSession.id = KyMetricsNextId(m_sessions);
    KyStringFixed<64> start;
    KyUtilTime::ConvertPosixTimeToUtcDateTimeString(start, static_cast<time_t>(KyMetricsLifecycle::Now()));
    m_currentSession.startTimeText = start.CStr();
    m_currentSession.startTime = KyMetricsLifecycle::Now();
    m_currentSession.platform = "win32";
    m_currentSession.uuid.Create();

    // Starting a session over an open one keeps the existing receiver, so the messages are not
    // subscribed twice.
    if (m_receiver == nullptr)
    {
        m_receiver = new KyEntityMessageReceiver<KyMetricsManager>(this);
        // This reference is the manager's own and is given back by Release in DetachReceiver.
        m_receiver->AddRef();
        SubscribeMessages();
    }

    // EndLevel matches damage and deaths against these names, so they are read afresh for each
    // session.
    m_weaponNames.clear();
    if (m_link != nullptr)
        m_link->GetWeaponNames(m_weaponNames);
}

// Fills in the closing fields but leaves the id alone: the session stays open until the caller
// stores and resets it.
void KyMetricsManager::FinishSession()
{
    if (!HasOpenSession())
        return;
    m_currentSession.buildName =
        MakeBuildName(GetBuildStamp().c_str(), m_link != nullptr ? m_link->GetOverridePackageId() : 0);
    m_currentSession.endTime = KyMetricsLifecycle::Now();
    // Both times are in whole seconds: a start of 1000 and an end of 1600 give 600.
    m_currentSession.duration = m_currentSession.endTime - m_currentSession.startTime;
    m_currentSession.consent = m_metricsConsent;
}

// Closes the session in a fixed order: finish, store, reset, then upload and clear, and last let
// go of the receiver. Without upload the tables keep their records for a later call. A second call
// finds no open session and does nothing.
void KyMetricsManager::EndSession(bool upload)
{
    if (!HasOpenSession())
        return;
    FinishSession();
    if (!m_currentSession.IsEmpty())
        m_sessions.push_back(m_currentSession);
    m_currentSession = KySessionMetrics();
    if (upload)
    {
        // The upload begins while the tables are still full. A client sends nothing, yet its
        // records are cleared just the same.
        if (IsHost())
            BeginWriteMetricsToNetwork();
        ClearAllRecords();
    }
    DetachReceiver();
}

// May be called repeatedly, as EndSession, Release and the destructor do: the null pointer left at
// the end stops later calls and lets BeginSession create a new receiver.
void KyMetricsManager::DetachReceiver()
{
    if (m_receiver == nullptr)
        return;
    UnsubscribeMessages();
    // The receiver is reference counted and may outlive this call, so its pointer back to the
    // manager is cut before it is destroyed and released.
    m_receiver->SetOwner(nullptr);
    m_receiver->Destroy();
    m_receiver->Release();
    m_receiver = nullptr;
}

void KyMetricsManager::Release() { DetachReceiver(); }

void KyMetricsManager::BeginMission(bool startedHere)
{
    // The record is added before any check, so EndMission has an entry to look at even when no
    // host profile was found and the record stayed blank.
    m_missions.push_back(KyMissionMetrics());
    KyMissionMetrics& mission = m_missions.back();
    if (m_userManager == nullptr || m_link == nullptr)
        return;
    const int32_t hostIndex = m_link->GetHostUserIndex();
    // A host index of -1, which the link gives on a client, ends up as a null host and leaves the
    // mission unopened.
    KyGameUserBase* host = KyMetricsLifecycle::SlotInRange(hostIndex) ? m_userManager->GetActiveGameUser(hostIndex) : nullptr;
    KyMetricsProfileFacts facts;
    if (host == nullptr || !m_link->GetProfileFacts(host, facts))
        return;
    if (startedHere && IsHost())
    {
        m_link->SetMissionInProgress(host, true);
        facts.missionInProgress = true;
        mission.startedHere = true;
    }
    // A mission already marked in the host's profile is opened too, without startedHere: this is
    // how one carried over from earlier is taken up again.
    if (facts.missionInProgress)
    {
        mission.open = true;
        mission.id = KyMetricsNextId(m_missions);
        mission.uuid = facts.currentMissionUuid;
    }
}

void KyMetricsManager::EndMission(bool ended, bool result)
{
    if (m_missions.empty())
        return;
    KyMissionMetrics& mission = m_missions.back();
    // Results go only to a mission that BeginMission really opened. One that never opened is set
    // back to blank but keeps its place in the table.
    if (mission.id != 0 && mission.open)
    {
        mission.ended = ended;
        mission.endResult = result;
        m_currentSession.missionIds.push_back(mission.id);
    }
    else if (!(mission.id == 0 && mission.open))
        mission = KyMissionMetrics();
}

// Starts the running level from blank records, works out its modifiers and player counts, then
// opens a player record for each connected user. The level enters the stored table only in
// EndLevel, and only if it is kept.
void KyMetricsManager::BeginLevel(bool startFlag, bool startFlag2, int32_t missionKillCount,
                                  const std::vector<KyMetricsLevelModifier>& modifiers)
{
    m_currentLevel = KyLevelMetrics();
    const int32_t levelType = m_link != nullptr ? m_link->GetLevelType() : 0;
    m_currentLevel.isLevelType1 = levelType == 1;
    m_currentLevel.isLevelType2 = levelType == 2;
    for (KyQuirkMetrics& quirks : m_quirkMetrics)
        quirks = KyQuirkMetrics();

    std::vector<std::string> names;
    if (m_link != nullptr)
        for (const KyMetricsLevelModifier& modifier : modifiers)
        {
            std::string name = m_link->FindLevelModifierName(modifier.key, modifier.name);
            if (!name.empty())
                names.push_back(std::move(name));
        }
    // Sorting makes the text independent of the order the level lists its modifiers in: "b" and
    // "a" give "a-b", just as "a" and "b" do.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : "-") + name;
    m_currentLevel.modifiers = text.empty() ? ".NoMods" : text;

    // Worked out from the stored levels, so a level that was dropped has not used up an id.
    m_currentLevel.id = KyMetricsNextId(m_levels);
    m_currentLevel.startTime = KyMetricsLifecycle::Now();
    m_currentLevel.startFlag = startFlag;
    m_currentLevel.startFlag2 = startFlag2;
    m_currentLevel.missionKillCount = missionKillCount;
    m_currentLevel.isHq = m_link != nullptr && m_link->IsHqLevel();
    if (m_userManager != nullptr)
        for (int32_t i = 0; i < kMaxPlayers; ++i)
            if (const KyGameUserBase* user = m_userManager->GetActiveGameUser(i))
                if (user->GetPeerId() != nullptr)
                    ++(user->IsNetPlayerLocal() ? m_currentLevel.localPlayers : m_currentLevel.remotePlayers);
    m_currentLevel.uuid.Create();

    // Comes last because AddPlayerToLevel fills the slots for the level that was just set up.
    if (m_userManager != nullptr)
        for (int32_t slot = 0; slot < kMaxPlayers; ++slot)
        {
            KyGameUserBase* user = m_userManager->GetActiveGameUser(slot);
            if (user != nullptr && user->GetPeerId() != nullptr)
                AddPlayerToLevel(slot, user);
        }
}

// Opens the running record of one slot, overwriting whatever it held. A user without a loaded
// profile still gets a record with ids, but without currency, difficulty or equipment.
void KyMetricsManager::AddPlayerToLevel(int32_t slot, KyGameUserBase* user)
{
    if (!KyMetricsLifecycle::SlotInRange(slot))
        return;
    KyPlayerMetrics& player = m_playerRecords[slot];
    player = KyPlayerMetrics();
    // A valid uuid is what marks a slot as in use for EndLevel, TickPlayers and
    // SetPlayersLevelManagerTime.
    player.uuid.Create();
    uint32_t largest = 0;
    // Running records are not in m_players yet, so the table alone would give players added
    // together the same id. With ids 5 and 6 running the new one gets 7; with none running and 5
    // next in the table, largest becomes 4 and the id 5.
    for (const KyPlayerMetrics& running : m_playerRecords)
        largest = std::max(largest, running.id);
    if (largest == 0)
        largest = KyMetricsNextId(m_players) - 1;
    player.id = largest + 1;

    KyMetricsProfileFacts facts;
    if (m_link != nullptr && user != nullptr && m_link->GetProfileFacts(user, facts))
    {
        player.currencyAtStart = facts.currency;
        // On a client the user's profile is taken out of its mission, so BeginMission will not
        // take it up later. The null test is needed because IsHost also answers false without a
        // user manager.
        if (m_userManager != nullptr && !IsHost())
            m_link->SetMissionInProgress(user, false);
        player.difficultyName = KyMetricsLifecycle::DifficultyName(facts.difficulty);
        KyMetricsEquipmentFacts equipment;
        m_link->GetEquipmentFacts(user, equipment);
        if (equipment.hasGun)
        {
            player.gunName = equipment.gunName;
            // Hashed the same way as the weapon names in EndLevel, so the two values can be
            // compared.
            player.gunHash = KyHash(equipment.gunName.c_str()).GetValue();
            player.gunFlag = equipment.gunFlag;
        }
        player.hatName = equipment.hatName.empty() ? "Undefined" : equipment.hatName;
        AddPlayerBoosts(slot, user);
        if (equipment.hasRelic)
        {
            KyBoostMetrics relic;
            // Relics share the boost table and its ids, told apart by isRelic. AddPlayerBoosts has
            // already stored the ordinary boosts, so this id follows theirs.
            relic.id = NextBoostId();
            relic.uuid.Create();
            relic.name = equipment.relicName;
            relic.typeValue = equipment.relicTypeValue;
            relic.isRelic = true;
            m_boosts.push_back(relic);
            player.boostIds.push_back(relic.id);
        }
    }
    // Stands outside the profile block so that a user whose profile is not loaded still gets a
    // platform id. BeginSession sets the platform, so a session has to be open.
    if (m_currentSession.platform == "win32" && user != nullptr && user->GetPeerId() != nullptr)
        player.platformUserId = user->GetPeerId()->value;
}

// Adds the equipped boosts to the tables and links them to the slot's running record, which the
// caller must have reset first, since ids are only appended.
void KyMetricsManager::AddPlayerBoosts(int32_t slot, KyGameUserBase* user)
{
    if (m_link == nullptr || !KyMetricsLifecycle::SlotInRange(slot))
        return;
    KyMetricsEquipmentFacts equipment;
    m_link->GetEquipmentFacts(user, equipment);
    for (const KyMetricsBoostFacts& facts : equipment.boosts)
    {
        KyBoostMetrics boost;
        boost.id = NextBoostId();
        boost.uuid.Create();
        boost.typeValue = facts.typeValue;
        // At most three modifiers are recorded: of five, the first three are stored and
        // modifierCount ends at 3.
        for (size_t i = 0; i < facts.modifiers.size() && i < 3; ++i)
        {
            KyBoostModifierMetrics modifier;
            modifier.id = NextBoostModifierId();
            modifier.uuid.Create();
            modifier.name = facts.modifiers[i].name;
            modifier.beneficial = facts.modifiers[i].beneficial;
            // Stored inside the loop because the next id is worked out from this table; storing
            // later would repeat the id.
            m_boostModifiers.push_back(modifier);
            boost.modifierIds.push_back(modifier.id);
            ++boost.modifierCount;
            // The boost is named after its first modifier, by display name if there is one. A
            // boost without modifiers keeps its default name.
            if (i == 0)
                boost.name = facts.modifiers[i].displayName.empty() ? facts.modifiers[i].name
                                                                    : facts.modifiers[i].displayName;
        }
        m_boosts.push_back(boost);
        m_playerRecords[slot].boostIds.push_back(boost.id);
    }
}

// Moves a slot's running record into the stored table, links it to the running level and frees the
// slot. Without a profile the record is still stored, just without the closing profile facts.
void KyMetricsManager::StorePlayerRecord(int32_t slot)
{
    if (!KyMetricsLifecycle::SlotInRange(slot))
        return;
    KyPlayerMetrics& player = m_playerRecords[slot];
    KyGameUserBase* user = m_userManager != nullptr ? m_userManager->GetActiveGameUser(slot) : nullptr;
    KyMetricsProfileFacts facts;
    if (m_link != nullptr && user != nullptr && m_link->GetProfileFacts(user, facts))
    {
        player.pendingPerformanceScore = facts.pendingPerformanceScore;
        player.profileUuid = facts.uuid;
        player.timePlayed = facts.timePlayed;
        // Spending more than was earned gains nothing (rather than wrapping
        // to a huge unsigned amount).
        player.currencyGained = facts.currency > player.currencyAtStart ? facts.currency - player.currencyAtStart : 0;
        // Added up over the session's levels, for the host's slot alone.
        if (m_link->GetHostUserIndex() == slot)
            m_currentSession.hostCurrencyGained += player.currencyGained;
    }
    m_players.push_back(player);
    m_currentLevel.playerIds.push_back(player.id);
    // player refers to the slot itself, so this blanks it after the copy was stored; the uuid is
    // then invalid and EndLevel will not store the slot again.
    player = KyPlayerMetrics();
}

// Closes the running level. Player records and weapon damage are settled for every level that gets
// past the first check, but only a level the host keeps is stored, linked to mission and session,
// and cached.
void KyMetricsManager::EndLevel(bool record, bool succeeded, int32_t playTimeSeconds)
{
    const std::vector<uint32_t>& recorded = m_currentSession.levelIds;
    // A level whose id the session already lists was stored before, so a repeated call changes
    // nothing.
    if (std::find(recorded.begin(), recorded.end(), m_currentLevel.id) != recorded.end())
        return;
    bool keep = false;
    // Only the host keeps levels, and only if the level is recordable, not excluded and the caller
    // asks for it. Clearing recordable on a client also makes IsCurrentLevelExcluded answer false.
    if (IsHost())
        keep = m_currentLevel.recordable && !m_currentLevel.excluded && record;
    else
        m_currentLevel.recordable = false;

    // Has to run before the level is copied into m_levels, since each call appends a player id to
    // m_currentLevel.
    for (int32_t slot = 0; slot < kMaxPlayers; ++slot)
        if (m_playerRecords[slot].uuid.IsValid())
            StorePlayerRecord(slot);

    // Damage and deaths are kept by name hash during play; the names are put back here by hashing
    // each known weapon name and looking it up.
    for (const std::string& name : m_weaponNames)
    {
        const uint32_t hash = KyHash(name.c_str()).GetValue();
        auto found = m_weaponDamage.find(hash);
        if (found != m_weaponDamage.end())
        {
            KyWeaponMetrics weapon = found->second;
            weapon.name = name;
            weapon.uuid.Create();
            weapon.id = NextWeaponId();
            m_weapons.push_back(weapon);
            m_currentLevel.weaponIds.push_back(weapon.id);
        }
        // Outside the damage check, so a death gets its weapon name even if that weapon has no
        // damage entry.
        for (KyDeathMetrics& death : m_deaths)
            if (death.weaponHash == hash)
            {
                death.weaponName = name;
                death.uuid.Create();
            }
    }
    // The next level counts from zero. Damage whose hash matched none of the known names is
    // dropped here.
    m_weaponDamage.clear();

    m_currentLevel.endTime = KyMetricsLifecycle::Now();
    m_currentLevel.duration = m_currentLevel.endTime - m_currentLevel.startTime;
    // The value passes through 32 unsigned bits, so a negative time is not stored as negative: -1
    // becomes 4294967295.
    m_currentLevel.playTime = static_cast<int64_t>(static_cast<uint32_t>(playTimeSeconds));
    m_currentLevel.succeeded = succeeded;
    if (!keep)
    {
        // Only exclusion marks the session as incomplete; a level dropped because record was false
        // does not.
        if (m_currentLevel.excluded)
            m_currentSession.allLevelsKept = false;
        return;
    }
    if (!m_missions.empty() && m_missions.back().open)
    {
        m_missions.back().levelIds.push_back(m_currentLevel.id);
        m_currentSession.missionIds.push_back(m_missions.back().id);
    }
    // The table takes a copy, so every field and id list of the level has to be final by now.
    m_levels.push_back(m_currentLevel);
    m_currentSession.levelIds.push_back(m_currentLevel.id);
    // Begun after the level and its links are in the tables, so the cached records can include
    // them.
    BeginWriteMetricsToCache();
}

void KyMetricsManager::ExcludeCurrentLevel()
{
    // An id of 0 means no level has begun since the last clear, so there is nothing to exclude.
    if (m_currentLevel.id != 0)
        m_currentLevel.excluded = true;
}

// Adds dt to the alive time of each player who has a running record and an entity, is alive and
// has not been extracted. Paused time does not count.
void KyMetricsManager::TickPlayers(float dt, bool paused)
{
    if (paused)
        return;
    for (int32_t slot = 0; slot < kMaxPlayers; ++slot)
    {
        KyPlayerMetrics& player = m_playerRecords[slot];
        if (!player.uuid.IsValid())
            continue;
        const KyEntityHandle handle = KyGameEntityUtils::GetPlayerEntityHandle(slot);
        if (handle.IsNull())
            continue;
        if (!KyHealthUtils::IsAlive(handle))
            continue;
        if (!KyMetricsQueryBool(handle, KyHash::Compute("QueryExtracted")))
            player.aliveTime += dt;
    }
}

void KyMetricsManager::SetPlayersLevelManagerTime(float value)
{
    for (KyPlayerMetrics& player : m_playerRecords)
        if (player.uuid.IsValid())
            player.levelManagerTime = value;
}

// Empties the tables and the running records, which also closes an open session without storing
// it. The averages, global metrics, weapon names, settings and receiver are kept.
void KyMetricsManager::ClearAllRecords()
{
    m_sessions.clear();
    m_missions.clear();
    m_levels.clear();
    m_players.clear();
    m_objectives.clear();
    m_boosts.clear();
    m_boostModifiers.clear();
    m_weapons.clear();
    m_deaths.clear();
    m_mothershipPurchases.clear();
    m_achievementUnlocks.clear();
    m_weaponDamage.clear();
    m_currentSession = KySessionMetrics();
    m_currentMission = KyMissionMetrics();
    m_currentLevel = KyLevelMetrics();
    for (KyPlayerMetrics& player : m_playerRecords)
        player = KyPlayerMetrics();
    for (KyQuirkMetrics& quirks : m_quirkMetrics)
        quirks = KyQuirkMetrics();
}

// The pointer leads to the live slot, which may hold a blank record: check its uuid before reading
// it as a player.
KyPlayerMetrics* KyMetricsManager::GetPlayerStats(int32_t slot)
{
    return KyMetricsLifecycle::SlotInRange(slot) ? &m_playerRecords[slot] : nullptr;
}

KyQuirkMetrics* KyMetricsManager::GetQuirkMetrics(int32_t slot)
{
    return KyMetricsLifecycle::SlotInRange(slot) ? &m_quirkMetrics[slot] : nullptr;
}

const KyAveragePlayerMetrics* KyMetricsManager::GetUserStats(int32_t playerCount) const
{
    // Counts start at 1: one player reads element 0 and four read element 3, while 0 and 5 give
    // null.
    return playerCount >= 1 && playerCount <= kMaxPlayers ? &m_averagePlayerMetrics[playerCount - 1] : nullptr;
}

// Searches stored sessions only, so levels of the session still running are not found. The result
// points into the table and must not be kept across changes to it.
const KySessionMetrics* KyMetricsManager::FindSessionOfLevel(uint32_t levelId) const
{
    return KyMetricsFindParent(m_sessions, &KySessionMetrics::levelIds, levelId);
}

// A player's level can be found only once EndLevel has stored it.
const KyLevelMetrics* KyMetricsManager::FindLevelOfPlayer(uint32_t playerId) const
{
    return KyMetricsFindParent(m_levels, &KyLevelMetrics::playerIds, playerId);
}

// A boost's owner can be found only after StorePlayerRecord has moved the player into the table.
const KyPlayerMetrics* KyMetricsManager::FindPlayerOfBoost(uint32_t boostId) const
{
    return KyMetricsFindParent(m_players, &KyPlayerMetrics::boostIds, boostId);
}

// These three reserve nothing: the record has to be stored before the next id is asked for, or
// both get the same one.
uint32_t KyMetricsManager::NextBoostId() const { return KyMetricsNextId(m_boosts); }
uint32_t KyMetricsManager::NextBoostModifierId() const { return KyMetricsNextId(m_boostModifiers); }
uint32_t KyMetricsManager::NextWeaponId() const { return KyMetricsNextId(m_weapons); }
