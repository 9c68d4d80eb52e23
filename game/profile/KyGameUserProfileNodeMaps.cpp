/*
 * Keeps the node map, mission identity, shop states, level timers and scores of a session's users
 * in step by writing them into the users' profiles. Data usually starts at the host's profile or
 * the first local user's, is worked on locally and then handed to the users a filter accepts.
 * ReplaceNodeMap and WriteNodeMap store the result and mark the profile changed, and differ in
 * whether modifiers are recorded as seen. Generating a map needs a seed and a playlist id first,
 * then its rules and patrols, then the rule states carried over from the previous map.
 * SetNodeMapFigures has to run before that if the map is to hold real performance figures.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyHashUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyMissionObjectiveDataManager.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyNodeMapFigures.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

// The node-map information that all players of a session share, the
// mission's identity, the level time and the performance scores of the
// current users. Node maps are changed on a copy that is assigned back.

namespace
{
using KyProfileEconomy::Design;
using KyProfileEconomy::ForEachCurrentUser;
using KyProfileEconomy::HostProfile;
using KyProfileEconomy::Users;
using NodeMap = KyGameUserNodeMapInfo;

// Held but not owned: nothing here deletes it, so whoever sets it must keep the object alive or
// set null again. While it is null, map generation uses its default figures.
IKyNodeMapFigures* g_nodeMapFigures = nullptr;

bool NodeMapHasPlayer(const KyGameUserBase& user) { return user.GetPeerId() != nullptr; }
// A local user without a peer id is refused too, so these users are a subset of those
// NodeMapHasPlayer accepts.
bool NodeMapIsLocal(const KyGameUserBase& user) { return user.GetPeerId() != nullptr && user.IsNetPlayerLocal(); }

// Calls fn for the current users the filter accepts. A return inside fn ends only that user's
// turn, like a continue; fn has no way to stop the walk.
template <class Filter, class Fn>
void ForEachNodeMapUser(Filter filter, Fn fn)
{
    ForEachCurrentUser([&](int32_t index, KyGameUserBase& user, KyGameUserProfile& profile) {
        if (filter(user))
            fn(index, user, profile);
    });
}

// The filter for changes that must also reach users without a peer id.
bool AnyUser(const KyGameUserBase&) { return true; }

// The whole information replaced: written, the new modifiers recorded as
// seen, the profile changed.
void ReplaceNodeMap(KyGameUserProfile& profile, const NodeMap& info)
{
    // The information has to be stored first, because the recording takes no argument and works
    // from what the profile holds by then.
    profile.GetNodeMapInfo() = info;
    profile.RecordNodeMapModifiersSeen();
    profile.SetDirty(true);
}

// For edits that leave the modifiers alone, such as shop states or the cinematic value. An edit
// that adds modifiers goes through ReplaceNodeMap instead.
void WriteNodeMap(KyGameUserProfile& profile, const NodeMap& info)
{
    profile.GetNodeMapInfo() = info;
    profile.SetDirty(true);
}

// The first local user's information that carries a map.
const NodeMap* FirstLocalNodeMap()
{
    // The result points into a profile, so a caller that goes on to write profiles must copy it
    // first. The null test keeps the first match, since the walk continues over the remaining
    // users.
    const NodeMap* found = nullptr;
    ForEachNodeMapUser(NodeMapIsLocal, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        if (found == nullptr && profile.GetNodeMapInfo().HasRandSeed())
            found = &profile.GetNodeMapInfo();
    });
    return found;
}

int32_t NodeIndexOf(const NodeMap& info, int32_t x, int32_t y)
{
    if (x < 0 || x >= info.GetWidth() || y < 0 || y > info.GetHeight())
        return -1;
    // Nodes are numbered row by row: on a map 5 wide, x 2 and y 3 give 2 + 3 * 5 = 17.
    return x + y * info.GetWidth();
}

// Visiting a node also takes away the flag location on it, so callers that mark nodes through here
// need not do that separately.
void VisitNode(NodeMap& info, int32_t x, int32_t y)
{
    const int32_t node = NodeIndexOf(info, x, y);
    info.SetVisited(node, true);
    info.RemoveFlagLocationAtPosition(node);
}

// Missing design data or a missing library gives null, which callers treat the same as an unknown
// id.
const KyLevelPlaylist* PlaylistById(uint32_t id)
{
    KyGameDesignData* design = Design();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetPlaylistById(id) : nullptr;
}

// One step of a shop item state, then on to the kind's goal (1 flagged,
// 2 unflagged; 0 stops after the step). An empty slot stays empty.
uint8_t AdvancedItemState(uint8_t state, int32_t kind)
{
    if (NodeMap::IsItemStateEmpty(state))
        return state;
    // The step comes before the goal is tested, so an item already at its goal still moves on. If
    // 3 and 4 were flagged and 5 not, state 2 would become 3 with kind 0 or 1, and 5 with kind 2.
    // The loops end only at a state of the wanted sort, so one must exist.
    uint8_t next = static_cast<uint8_t>(state + 1);
    if (kind == 1)
        while (!NodeMap::IsItemStateFlagged(next))
            next = static_cast<uint8_t>(next + 1);
    else if (kind == 2)
        while (NodeMap::IsItemStateFlagged(next))
            next = static_cast<uint8_t>(next + 1);
    return next;
}
}  // namespace

void SetNodeMapFigures(IKyNodeMapFigures* figures) { g_nodeMapFigures = figures; }
IKyNodeMapFigures* GetNodeMapFigures() { return g_nodeMapFigures; }

namespace KyGameUserProfileUtils
{
// ---- Node-map information of the session's users ----

bool GetLocalUserNodeMapInfo(KyGameUserNodeMapInfo& out)
{
    // Succeeds only if a local user's map has a random seed; otherwise out keeps what the caller
    // had in it.
    if (const NodeMap* info = FirstLocalNodeMap())
    {
        out = *info;
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::GetLocalUserNodeMapInfo",
          "Failed to get local user node map info");
    return false;
}

bool CommitPendingNodeForLocalUsers()
{
    // Makes the pending node the current one: the position moves, the nodes behind it are closed,
    // then patrols, rules and hazards advance by one step. The work is done once, on the first
    // local user's map, and the result goes to the local users together.
    const NodeMap* found = FirstLocalNodeMap();
    if (found == nullptr)
    {
        // Local users who joined a level under way never saw its map: they
        // have no node to commit, and take the host's map at the next one.
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileUtils::CommitPendingNodeForLocalUsers",
              "No local user holds a node map (joined the level under way): no node to commit");
        return false;
    }
    // A copy is needed because found points into one of the profiles that the loop at the end
    // overwrites.
    NodeMap info = *found;
    // The pending values must be moved to the start before anything else, as the test and the path
    // step below read the start fields.
    info.m_startX = info.m_pendingX;
    info.m_startY = info.m_pendingY;
    info.m_startSpan = info.m_pendingSpan;
    info.PushRecentObjective(info.GetPendingObjective());
    const int32_t x = info.m_startX;
    const int32_t y = info.m_startY;
    // A position off the map skips the visiting and the path, but the patrol, rule and hazard
    // steps after this block still run.
    if (info.HasStart() && x >= 0 && x < info.GetWidth() && y >= 0 && y < info.GetHeight())
    {
        VisitNode(info, x, y);
        info.RecordPathStep(x, y, info.m_startSpan);
        // Closes the rows below the reached one, whether or not the players stood on their nodes.
        // With y 3 on a map 5 wide, rows 2, 1 and 0 are marked, 15 nodes in all, and lose their
        // flag locations.
        for (int32_t row = y - 1; row >= 0; --row)
            for (int32_t column = 0; column < info.GetWidth(); ++column)
                VisitNode(info, column, row);
        info.SetVisitedAlongPath();
        info.ClearVisitedRuleLocations();
    }
    // Has to come before ActivatePatrols, so that patrols pending at the node just reached are
    // gone when the others are activated.
    info.RemovePendingPatrols(info.m_pendingX, info.m_pendingY);
    info.ActivatePatrols();
    info.m_currentPatrolStep += 1;
    info.ApplyProgressiveRuleStateChanges();
    info.CommitPendingHazardPicks();
    info.SetOccupyingLockbox(false);
    // The other local users get the first one's map whole, so differences between local maps end
    // here.
    ForEachNodeMapUser(NodeMapIsLocal,
                       [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { ReplaceNodeMap(profile, info); });
    return true;
}

void SetNodeMapInfoForLocalUsers(const KyGameUserNodeMapInfo& info)
{
    // Users without the local flag keep their own map; SetNodeMapInfoForPlayerUsers is the variant
    // that reaches remote players as well.
    ForEachNodeMapUser(NodeMapIsLocal,
                       [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { ReplaceNodeMap(profile, info); });
}

void SetNodeMapModeForLocalUsers(uint8_t mode)
{
    // The mode belongs to the profile, not to the node-map information, so no copy is made. Unlike
    // NodeMapIsLocal, the test here does not ask for a peer id. A profile already in this mode is
    // not marked changed.
    ForEachCurrentUser([mode](int32_t, KyGameUserBase& user, KyGameUserProfile& profile) {
        if (!user.IsNetPlayerLocal() || profile.GetNodeMapMode() == mode)
            return;
        profile.SetNodeMapMode(mode);
        profile.SetDirty(true);
    });
}

void SetNodeMapInfoForPlayerUsers(const KyGameUserNodeMapInfo& info)
{
    ForEachNodeMapUser(NodeMapHasPlayer,
                       [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { ReplaceNodeMap(profile, info); });
}

void SetPrevCompletedObjectivesForAllUsers(const std::vector<uint32_t>& hashes)
{
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // The copy is taken from each user's own profile, so only this list becomes equal and the
        // rest of each map stays as it was.
        NodeMap info = profile.GetNodeMapInfo();
        info.m_prevCompletedObjectives = hashes;
        WriteNodeMap(profile, info);
    });
}

bool AddPurchasedHeartAtNode(int32_t x, int32_t y)
{
    // False means only that there is no user manager. A user whose shop state can't be found or
    // added is passed over, and the result is still true.
    if (Users() == nullptr)
        return false;
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        NodeMap info = profile.GetNodeMapInfo();
        NodeMap::tShopState* shop = info.FindOrAddShopState(x, y, true);
        if (shop == nullptr)
            return;
        // Counts are raised, not made equal: users at 2 and 0 hearts end at 3 and 1.
        shop->numPurchasedHearts += 1;
        WriteNodeMap(profile, info);
    });
    return true;
}

bool AdvanceShopItemState(int32_t x, int32_t y, int32_t slot, int32_t kind, uint8_t& outState)
{
    // The host's slot decides: the new state is worked out from it alone and then written to the
    // users, so slots that had drifted apart agree again. Kind -1 or a missing host changes
    // nothing.
    KyGameUserManagerBase* users = Users();
    KyGameUserProfile* host = HostProfile(users);
    if (kind == -1 || host == nullptr)
        return false;
    NodeMap info = host->GetNodeMapInfo();
    NodeMap::tShopState* shop = info.FindOrAddShopState(x, y, true);
    if (shop != nullptr && slot >= 0 && slot < int32_t(shop->itemStates.size()))
    {
        // A reference into the local copy, so assigning to it changes info, which WriteNodeMap
        // then stores in the host's profile.
        uint8_t& stored = shop->itemStates[size_t(slot)];
        outState = AdvancedItemState(stored, kind);
        if (outState != stored)
        {
            stored = outState;
            WriteNodeMap(*host, info);
        }
    }
    return SetShopItemStateForAllUsers(users, x, y, slot, outState);
}

bool AdvanceShopItemStateOfPurchase(int32_t x, int32_t y, int32_t slot, uint8_t& outState)
{
    // Kind 0 takes a single step and looks for neither a flagged nor an unflagged state.
    return AdvanceShopItemState(x, y, slot, 0, outState);
}

bool SetShopItemStateForAllUsers(KyGameUserManagerBase* users, int32_t x, int32_t y, int32_t slot, uint8_t state)
{
    ForEachCurrentUser(users, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // FindOrAddShopState may add a shop, but only to this copy. When the slot is out of range
        // or already holds the state, the copy is dropped, so the profile gains no shop and is not
        // marked changed.
        NodeMap info = profile.GetNodeMapInfo();
        NodeMap::tShopState* shop = info.FindOrAddShopState(x, y, true);
        if (shop == nullptr || slot < 0 || slot >= int32_t(shop->itemStates.size()) ||
            shop->itemStates[size_t(slot)] == state)
            return;
        shop->itemStates[size_t(slot)] = state;
        WriteNodeMap(profile, info);
    });
    return true;
}

bool IsHostOccupyingLockbox()
{
    const KyGameUserProfile* host = HostProfile(Users());
    return host != nullptr && host->GetNodeMapInfo().IsOccupyingLockbox();
}

uint32_t GetHostNodeMapSeed()
{
    // Without a host the result is a fixed non-zero constant, so a caller can't detect a missing
    // host by testing for 0.
    const KyGameUserProfile* host = HostProfile(Users());
    return host != nullptr ? host->GetNodeMapInfo().m_randSeed : 0xABCDABCDu;
}

bool AreUsersOnSameMissionNode(KyGameUserBase* user, KyGameUserBase* other)
{
    if (user == nullptr || other == nullptr)
        return false;
    // A user always matches itself, even when it has no profile, because this test comes before
    // the profiles are looked up.
    if (user == other)
        return true;
    const KyGameUserProfile* a = KyProfileEconomy::ProfileOf(user);
    const KyGameUserProfile* b = KyProfileEconomy::ProfileOf(other);
    if (a == nullptr || b == nullptr)
        return false;
    const KyUuid& ua = a->m_currentMissionStats.missionUuid;
    const KyUuid& ub = b->m_currentMissionStats.missionUuid;
    // Two users without a valid mission can still match if their ids are equal. The pending node
    // is compared, not the start, so users who are heading for different nodes don't match.
    return ua.IsValid() == ub.IsValid() && ua == ub && a->GetNodeMapInfo().m_pendingX == b->GetNodeMapInfo().m_pendingX &&
           a->GetNodeMapInfo().m_pendingY == b->GetNodeMapInfo().m_pendingY;
}

void CopyRuleStatesToProgressStates(KyGameUserProfile& profile)
{
    // Saves the rule states for the next map. The order is kept because CarryProgressiveRuleStates
    // pairs them with the playlist's rules by index. The profile is not marked changed here; the
    // player-users variant does that itself.
    RuleStateList states;
    for (const NodeMap::tProgRuleState& rule : profile.GetNodeMapInfo().m_progRuleStates)
        states.push_back({rule.percent, rule.enabled});
    profile.SetPersistentNodeMapStates(states);
}

void CopyRuleStatesToProgressStatesForPlayerUsers()
{
    ForEachNodeMapUser(NodeMapHasPlayer, [](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        CopyRuleStatesToProgressStates(profile);
        profile.SetDirty(true);
    });
}

void ListGuideEntriesInState1(const KyGameUserProfile& profile, GuideEntryList& out)
{
    // The list is emptied first, so earlier entries never mix with the new ones. The reserve is
    // only a starting capacity, and the list can grow past it.
    out.clear();
    out.reserve(256);
    struct tCollect
    {
        const KyGameUserGuideProgress* guide;
        GuideEntryList* out;
    };
    // The accessor is not const, hence the cast; the guide is only read here.
    const KyGameUserGuideProgress& guide = const_cast<KyGameUserProfile&>(profile).GetGuideProgress();
    tCollect collect{&guide, &out};
    // The callback is a lambda without captures, so the guide and the output list reach it through
    // the context pointer. Collect lives on the stack, which is enough because it is used only
    // during this call.
    guide.ForEachItem(&collect, [](void* context, uint32_t tab, uint32_t item) {
        tCollect* c = static_cast<tCollect*>(context);
        if (c->guide->GetItemState(tab, item) == 1)
            c->out->emplace_back(tab, item);
    });
}

// ---- Node map, mission identity and play time for current users ----

void GenerateNodeMapForCurrentUsers(uint16_t algorithm, uint32_t performanceLevel, int32_t missionCount,
                                    uint32_t missionsInRun, bool coinsEnabled, uint32_t bossSequenceSeed,
                                    const std::vector<KyGameUserNodeMapInfo::tNodeMapModifier>& modifiers,
                                    const RuleStateList& previousStates, bool extraFlag)
{
    // One map is built here and the same copy given to each user with a peer id, so they share
    // seed, patrols and rule states.
    NodeMap info;
    uint32_t seed = 0;
    if (KyRandNumManager* random = KyRandNumManager::PeekInstance())
        seed = random->Draw() & random->GetMask();
    // The masked draw can be 0, and the seed also stays 0 without a random manager. Using 1
    // instead means a generated map never carries seed 0.
    if (seed == 0)
        seed = 1;
    float average = 0.0f;
    // The defaults 1000 and 0 stay when there is no figures object or it reports no value. The
    // casts below drop the fraction, so 1234.9 is stored as 1234.
    info.m_avgPerfScorePerLevel = 1000;
    double performance = 0.0;
    info.m_initPerfScoreOnGen = 0;
    if (g_nodeMapFigures != nullptr)
    {
        if (g_nodeMapFigures->GetAveragePerformancePerLevel(average))
            info.m_avgPerfScorePerLevel = static_cast<uint32_t>(average);
        if (g_nodeMapFigures->GetGamePerformance(performance))
            info.m_initPerfScoreOnGen = static_cast<uint32_t>(performance);
    }
    KyGameDesignData* design = Design();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    const KyLevelPlaylist* playlist = library != nullptr ? library->GetDefaultPlaylist() : nullptr;
    // Patrols, rule states and the later playlist lookups are all keyed by this id, so it must be
    // set before them. It is 0 when no default playlist can be found.
    info.m_versionHashId = playlist != nullptr ? playlist->GetId() : 0;
    info.m_genMcEnabled = coinsEnabled;
    info.m_regenerated = extraFlag;
    info.m_genMissionCurRun = missionsInRun;
    info.m_randSeed = seed;
    info.m_genDiff = static_cast<int32_t>(performanceLevel);
    info.m_genMissions = missionCount;
    info.GeneratePatrols(seed, static_cast<uint32_t>(missionCount), info.m_versionHashId);
    // Must run before CarryProgressiveRuleStates, which overwrites entries that exist and never
    // adds one.
    info.InitProgressiveRuleStates(info.m_versionHashId);
    info.m_valAlg = algorithm;
    info.m_valRand = 0;
    CarryProgressiveRuleStates(performanceLevel, previousStates, info);
    info.ClearShopStates();
    info.CompactShopStates();
    info.ClearActiveMissionBoosts();
    info.m_prevCompletedObjectives.clear();
    info.m_bossMissionInfo = {missionCount, bossSequenceSeed};
    info.m_deadMiniBoss = -1;
    // Level 2 and above gets 2, lower levels get 1. ClearNodeMapCinematicForLocalUsers later sets
    // it to 0.
    info.m_cinematic = performanceLevel > 1 ? 2 : 1;
    info.ClearNodeMapModifiers();
    for (const NodeMap::tNodeMapModifier& modifier : modifiers)
        info.AddNodeMapModifier(modifier);
    ForEachNodeMapUser(NodeMapHasPlayer,
                       [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { ReplaceNodeMap(profile, info); });
}

void CarryProgressiveRuleStates(uint32_t performanceLevel, const RuleStateList& previousStates,
                                KyGameUserNodeMapInfo& nodeMap)
{
    // Without a playlist the states stay as InitProgressiveRuleStates left them.
    const KyLevelPlaylist* playlist = PlaylistById(nodeMap.m_versionHashId);
    if (playlist == nullptr)
        return;
    // The three lists are paired by index, so the shortest one sets the limit. With 6 rules and 4
    // previous states, the last 2 rules keep their initialized values.
    const size_t count =
        std::min({nodeMap.m_progRuleStates.size(), previousStates.size(), playlist->m_progressiveRules.size()});
    for (size_t i = 0; i < count; ++i)
    {
        const KyProgressiveModPlacementRule& rule = playlist->m_progressiveRules[i];
        float percent = rule.initialPercent;
        // A rule that doesn't carry over, or whose previous state was disabled, starts again from
        // its initial percent.
        if (rule.percentCarriesOver && previousStates[i].enabled)
        {
            percent = previousStates[i].percent;
            // A carried value grows only while the rule is active at this performance level. A
            // previous 90 with a delta of 15 makes 105 and is held at 100; an inactive rule stays
            // at 90.
            if (rule.IsActive(0, performanceLevel, performanceLevel))
                percent = std::min(percent + rule.deltaPercent, 100.0f);
        }
        nodeMap.m_progRuleStates[i].percent = percent;
        nodeMap.m_progRuleStates[i].enabled = true;
    }
}

void CopyHostNodeMapToCurrentUsers()
{
    const KyGameUserProfile* host = HostProfile(Users());
    if (host == nullptr || !host->GetNodeMapInfo().HasRandSeed())
        return;
    // Copied by value because the host's own profile may be among those written.
    const NodeMap info = host->GetNodeMapInfo();
    ForEachNodeMapUser(
        [](const KyGameUserBase& user) { return user.GetPeerId() != nullptr || user.GetSessionPlayerIndex() >= 0; },
        [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { ReplaceNodeMap(profile, info); });
}

void CopyHostNodeMapToLocalUsers()
{
    const KyGameUserProfile* host = HostProfile(Users());
    // A host without a seeded map changes nothing, so local users keep the map they have.
    if (host == nullptr || !host->GetNodeMapInfo().HasRandSeed())
        return;
    const NodeMap info = host->GetNodeMapInfo();
    ForEachNodeMapUser(NodeMapIsLocal,
                       [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { ReplaceNodeMap(profile, info); });
}

int32_t FindMiniBossSettingIndex(const KyGameUserNodeMapInfo& info, const char* miniBossObjective)
{
    // The node map reads the index against the boss settings of the
    // playlist its information names; the default playlist stands in for
    // information that names none.
    const KyLevelPlaylist* playlist = info.m_versionHashId != 0 ? PlaylistById(info.m_versionHashId) : nullptr;
    // Also reached when the information names a playlist the library doesn't have, not only when
    // it names none.
    if (playlist == nullptr)
    {
        KyGameDesignData* design = Design();
        const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
        playlist = library != nullptr ? library->GetDefaultPlaylist() : nullptr;
    }
    if (playlist == nullptr || miniBossObjective == nullptr)
        return -1;
    const std::vector<KyLevelPlaylistBossSettings>& bosses = playlist->GetBossSettings();
    for (size_t i = 0; i < bosses.size(); ++i)
    {
        const KyStringFixed<64>& name = bosses[i].miniBossObjective;
        // Unfilled entries are skipped, so an empty name never matches one. The comparison is
        // case-sensitive, and of duplicate names the first index wins.
        if (!name.IsEmpty() && std::strcmp(name.CStr(), miniBossObjective) == 0)
            return int32_t(i);
    }
    return -1;
}

void ResetNodeMapForCurrentUsers(bool countMission)
{
    ForEachNodeMapUser(NodeMapHasPlayer, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // The whole information goes back to its default, shop states and modifiers included.
        // Whatever the next map needs from the old one must be read before this, for example with
        // GetHostMissionInfo.
        profile.GetNodeMapInfo() = NodeMap();
        profile.UpdateMissionsInCurrentRun(countMission);
        profile.SetDirty(true);
    });
}

void ClearNodeMapCinematicForLocalUsers()
{
    ForEachNodeMapUser(NodeMapIsLocal, [](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        NodeMap info = profile.GetNodeMapInfo();
        info.m_cinematic = 0;
        WriteNodeMap(profile, info);
    });
}

void AddNodeMapModifierToCurrentUsers(const KyGameUserNodeMapInfo::tNodeMapModifier& modifier)
{
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        NodeMap info = profile.GetNodeMapInfo();
        // Each map decides for itself whether it takes the modifier. Where it is refused, the copy
        // is dropped and the profile stays as it was.
        if (info.AddNodeMapModifier(modifier))
            ReplaceNodeMap(profile, info);
    });
}

void AddActiveMissionBoostsToCurrentUsers(const char* const* names, int32_t count)
{
    if (names == nullptr)
        return;
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        NodeMap info = profile.GetNodeMapInfo();
        // A zero or negative count adds nothing. A null name in the list is hashed as an empty
        // string instead of being skipped.
        for (int32_t i = 0; i < count; ++i)
            info.AddActiveMissionBoost(KyHash::Compute(names[i] != nullptr ? names[i] : ""));
        profile.GetNodeMapInfo() = info;
    });
}

bool AddPurchasedPaletteToCurrentUsers(int8_t x, int8_t y, const char* paletteName)
{
    // These checks come before any profile is touched. After them the result is true, even if no
    // user's list changed.
    if (paletteName == nullptr || paletteName[0] == '\0' || Design() == nullptr)
        return false;
    const uint32_t hash = KyHash::Compute(paletteName);
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        NodeMap info = profile.GetNodeMapInfo();
        NodeMap::tShopState* shop = info.FindOrAddShopState(x, y, true);
        // Palettes are kept as name hashes and each is held once per shop, so a repeated purchase
        // leaves that user's profile alone.
        if (shop == nullptr || std::find(shop->purchasedPalettes.begin(), shop->purchasedPalettes.end(), hash) !=
                                   shop->purchasedPalettes.end())
            return;
        shop->purchasedPalettes.push_back(hash);
        WriteNodeMap(profile, info);
    });
    return true;
}

bool SetShopStateForCurrentUsers(int8_t x, int8_t y, const KyGameUserNodeMapInfo::tShopState& state)
{
    if (Users() == nullptr)
        return false;
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        NodeMap info = profile.GetNodeMapInfo();
        NodeMap::tShopState* shop = info.FindOrAddShopState(x, y, true);
        // An equal state is not written, which keeps the profile from being marked changed for
        // nothing. Otherwise the user's shop at this place is replaced whole, not merged.
        if (shop == nullptr || NodeMap::ShopStatesEqual(*shop, state))
            return;
        *shop = state;
        WriteNodeMap(profile, info);
    });
    return true;
}

bool NextUnflaggedShopItemState(uint8_t state, uint8_t& out)
{
    // Works out the state without touching a profile. An empty slot's state comes back unchanged,
    // and the result is still true.
    out = AdvancedItemState(state, 2);
    return true;
}

bool AdvanceShopItemStateToUnflagged(int32_t x, int32_t y, int32_t slot, uint8_t& outState)
{
    return AdvanceShopItemState(x, y, slot, 2, outState);
}

bool BeginMissionForCurrentUsers()
{
    // Goes first because it fails when there is no host, which is what makes the dereference of
    // the host's profile below valid. It also marks the same users' profiles changed.
    if (!AssignNewMissionId())
        return false;
    uint32_t objective = 0;
    // Chosen once from the host's profile, so the players share one objective even though their
    // own mission counts may differ.
    ChooseMissionObjectiveId(objective, *HostProfile(Users()));
    ForEachNodeMapUser(NodeMapHasPlayer, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyMissionStats& stats = profile.m_currentMissionStats;
        stats.missionObjectiveId = objective;
        stats.localUserKills = 0;
        stats.localJoinRow = 0;
    });
    return true;
}

bool AssignNewMissionId()
{
    KyUuid mission;
    mission.Create();
    // Both conditions are tested before the loop, so a failure leaves every user's old mission id
    // in place.
    if (!mission.IsValid() || HostProfile(Users()) == nullptr)
        return false;
    ForEachNodeMapUser(NodeMapHasPlayer, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        profile.m_currentMissionStats.missionUuid = mission;
        profile.SetDirty(true);
    });
    return true;
}

bool GetHostMissionInfo(tHostMissionInfo& out)
{
    const KyGameUserProfile* host = HostProfile(Users());
    // Without a host, out is left untouched. The values collected here match parameters of
    // GenerateNodeMapForCurrentUsers, so they can be taken before a reset and passed on to the
    // next map.
    if (host == nullptr)
        return false;
    const NodeMap& info = host->GetNodeMapInfo();
    out.missionCount = static_cast<int32_t>(host->m_missionsCompleted);
    out.missionsInRun = host->m_missionsInCurrentRun;
    out.coinsEnabled = host->IsMothershipCoinsEnabled();
    out.bossSequenceSeed = info.m_bossMissionInfo.bossSeqSeed;
    out.modifiers = info.GetNodeMapModifiers();
    out.previousStates = host->GetPersistentNodeMapStates();
    return true;
}

uint32_t ChooseMissionObjectiveId(uint32_t& out, const KyGameUserProfile& profile)
{
    out = KyGameUserNodeMapInfo::kInvalidHash;
    KyGameDesignData* design = Design();
    const KyMissionObjectiveDataManager* objectives =
        design != nullptr ? design->GetMissionObjectiveDataManager() : nullptr;
    const uint32_t count = objectives != nullptr ? objectives->GetTemplateCount() : 0;
    // Also guards the modulo below against a count of 0.
    if (count == 0)
        return out;
    KyRandNumGenerator<KyRandomSeed> generator;
    // Seeding from the profile's id gives the same shuffled order on each call, so nothing has to
    // be stored to remember it.
    generator.Seed(KyHashUtils::HashBytes(profile.m_uuid.m_data, sizeof(profile.m_uuid.m_data)));
    std::vector<uint32_t> order(count);
    generator.Permutation(order.data(), int32_t(count));
    // The completed missions walk through that order and start over at its end. With 4 templates
    // in the order 2, 0, 3, 1 and 5 missions completed, 5 % 4 = 1 picks template 0. While the
    // count of templates is unchanged, none repeats within a round.
    out = objectives->GetTemplate(order[profile.m_missionsCompleted % count])->idHash;
    return out;
}

void CopyHostMissionIdToCurrentUsers()
{
    const KyGameUserProfile* host = HostProfile(Users());
    if (host == nullptr)
        return;
    // A copy, since the host's profile may itself be visited by the loop.
    const KyMissionStats hostStats = host->m_currentMissionStats;
    ForEachNodeMapUser(NodeMapHasPlayer, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyMissionStats& stats = profile.m_currentMissionStats;
        // When neither side has a valid mission, the objective is not copied either.
        if (!hostStats.missionUuid.IsValid() && !stats.missionUuid.IsValid())
            return;
        if (!(stats.missionUuid == hostStats.missionUuid) ||
            stats.missionUuid.IsValid() != hostStats.missionUuid.IsValid())
        {
            stats.missionUuid = hostStats.missionUuid;
            profile.SetDirty(true);
        }
        // Checked apart from the mission id, because the objective can differ while the id already
        // agrees.
        if (stats.missionObjectiveId != hostStats.missionObjectiveId)
        {
            stats.missionObjectiveId = hostStats.missionObjectiveId;
            profile.SetDirty(true);
        }
    });
}

void AddEnemyGuideGroupKillsToCurrentUsers(const tEnemyGuideGroupKills& kills)
{
    if (!kills.enabled || Design() == nullptr)
        return;
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        for (uint32_t group : kills.groups)
        {
            uint32_t& count = profile.m_lifetimeStats.killsByEnemyGroup[group];
            // Stops at the highest value instead of wrapping to 0. A group listed twice in one
            // call counts twice.
            if (count != 0xFFFFFFFFu)
                ++count;
        }
    });
}

void AddLevelTimeToCurrentUsers(float seconds)
{
    ForEachNodeMapUser(AnyUser,
                       [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { profile.AddLevelTime(seconds); });
}

void CommitLevelTimeForCurrentUsers(bool a, bool b)
{
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // Rounds to whole seconds: 12.4 becomes 12 and 12.5 becomes 13. The level time is not
        // cleared here, so a second commit without ResetLevelTimersForCurrentUsers in between
        // would add the same seconds again.
        const int64_t seconds = static_cast<int64_t>(profile.GetLevelTime() + 0.5f);
        profile.SetLevelSeconds(profile.GetLevelSeconds() + seconds);
        if (!a && !b)
            profile.SetNonTutorialLevelSeconds(profile.GetNonTutorialLevelSeconds() + seconds);
    });
}

void ResetLevelTimersForCurrentUsers(bool resetLevelTime, bool resetStandardLevelTime)
{
    ForEachNodeMapUser(AnyUser, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // Clearing drops seconds not yet committed, so the commit has to come first if they are to
        // count.
        if (resetLevelTime)
            profile.ClearLevelTime();
        if (resetStandardLevelTime)
            profile.ClearStandardLevelTime();
    });
}

void AddPerformanceScoreToCurrentUsers(double score)
{
    ForEachNodeMapUser(AnyUser,
                       [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { profile.AddPerformanceScore(score); });
}

void AddPendingPerformanceScore(KyGameUserProfile& profile, double score)
{
    const KyGlobalSettings* settings = KyProfileEconomy::Settings();
    // Without settings the factor is 1, and both scores grow by the same amount.
    const double factor = settings != nullptr ? settings->m_permadeathPerformanceScoreCatchupMultiplier : 1.0;
    profile.m_lifetimeScore += score;
    // The factor lets a level score that lags behind catch up, but never pass the lifetime score,
    // which must therefore be raised first. With factor 2 and score 10, lifetime 100 and level 40
    // become 110 and 60; a level score of 100 would reach 120 and is held at 110.
    profile.m_levelScore = std::min(profile.m_levelScore + factor * score, profile.m_lifetimeScore);
    // Both levels are derived from the scores, so they are worked out again after the scores have
    // their final values.
    profile.m_lifetimeScoreLevel =
        static_cast<int32_t>(KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(profile.m_lifetimeScore));
    profile.m_levelScoreLevel =
        static_cast<int32_t>(KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(profile.m_levelScore));
}
}  // namespace KyGameUserProfileUtils
