#include "game/services/KyMetricsGameLink.h"

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGrenadeData.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManager.h"
#include "game/level/KyPickupUtils.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyInventoryItem.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "engine/entity/messages/KyStatModifier.h"

namespace
{
// The user's profile while it is loaded; null otherwise.
KyGameUserProfile* MetricsLinkProfile(const KyGameUserBase* user)
{
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}

KyGameDesignData* MetricsLinkDesign() { return KyGameDesignData::PeekInstance(); }

// Whether a boost modifier's value helps its wearer: a positive value of a
// float (kind 0) or integer (kind 1) stat, turned round for stats where lower
// is better; values of other kinds never count.
bool IsBeneficial(int32_t paramType, bool lowerIsBetter, const KyStatModifier& modifier)
{
    bool positive = false;
    if (paramType == 0)
        positive = modifier.value.f > 0.0f;
    else if (paramType == 1)
        positive = modifier.value.i > 0;
    else
        return false;
    return lowerIsBetter ? !positive : positive;
}

void CollectBoostFacts(const KyGameUserProfile& profile, std::vector<KyMetricsBoostFacts>& out)
{
    KyGameDesignData* design = MetricsLinkDesign();
    std::vector<KyBoostItemData> boosts;
    KyGameEntityUtils::GetEquippedBoostsOfProfile(&profile, boosts);
    for (const KyBoostItemData& boost : boosts)
    {
        // Boost items carry no definition of their own in this game, so no
        // position in a boost list is known: the record's type stays 0.
        KyMetricsBoostFacts facts;
        for (const KyStatModifier& modifier : boost.modifiers)
        {
            const char* name = nullptr;
            const char* display = nullptr;
            int32_t paramType = 0;
            bool lowerIsBetter = false;
            if (design != nullptr && design->FindStatModifierInfo(modifier.stat, name, display, paramType, lowerIsBetter))
                facts.modifiers.push_back({name, display, IsBeneficial(paramType, lowerIsBetter, modifier)});
        }
        out.push_back(std::move(facts));
    }
}
}  // namespace

bool KyMetricsGameLink::GetProfileFacts(const KyGameUserBase* user, KyMetricsProfileFacts& out) const
{
    const KyGameUserProfile* profile = MetricsLinkProfile(user);
    if (profile == nullptr)
        return false;
    out.uuid = profile->m_uuid;
    out.currency = profile->m_currency;
    out.timePlayed = profile->GetTotalPlayTime();
    out.pendingPerformanceScore = profile->m_pendingScore;
    out.difficulty = int32_t(profile->GetDifficultyCategory());
    out.missionInProgress = profile->m_currentMissionStats.missionMetricsValid != 0;
    out.currentMissionUuid = profile->m_currentMissionStats.missionUuid;
    return true;
}

void KyMetricsGameLink::SetMissionInProgress(KyGameUserBase* user, bool inProgress)
{
    KyGameUserProfile* profile = MetricsLinkProfile(user);
    if (profile == nullptr)
        return;
    KyMissionStats& mission = profile->m_currentMissionStats;
    mission.missionMetricsValid = inProgress ? 1 : 0;
    // A mission that begins here gets the id its records are linked by.
    if (inProgress && !mission.missionUuid.IsValid())
        mission.missionUuid.Create();
    profile->SetDirty(true);
}

void KyMetricsGameLink::GetEquipmentFacts(const KyGameUserBase* user, KyMetricsEquipmentFacts& out) const
{
    out = KyMetricsEquipmentFacts();
    const KyGameUserProfile* profile = MetricsLinkProfile(user);
    if (profile == nullptr)
        return;
    const KyEquippedItems& equipped = profile->GetEquippedItems();
    if (const KyInventoryItem* gun = profile->GetInventory().FindGun(equipped.GetGunId()))
        if (const KyGunItemData* data = gun->AsGun())
        {
            out.hasGun = true;
            out.gunName = data->name.CStr();
        }

    if (const char* hat = KyGameEntityUtils::GetEquippedHatNameOfProfile(profile))
        out.hatName = hat;

    CollectBoostFacts(*profile, out.boosts);

    KyGameDesignData* design = MetricsLinkDesign();
    if (const KyRelicItemData* relic = KyGameEntityUtils::GetEquippedRelicOfProfile(profile))
        if (const char* name = design != nullptr ? design->FindRelicName(relic->relicId) : nullptr)
        {
            out.hasRelic = true;
            out.relicName = name;
            out.relicTypeValue = int32_t(relic->level);
        }
}

std::string KyMetricsGameLink::FindLevelModifierName(uint32_t key, const char*) const
{
    // Level modifiers are held by stat: the key is the stat's hash and the
    // name written is the stat's own name.
    KyGameDesignData* design = MetricsLinkDesign();
    const KyLevelModifierDataManager* modifiers = design != nullptr ? design->GetLevelModifierDataManager() : nullptr;
    const KyLevelModifierMetadata* metadata = modifiers != nullptr ? modifiers->FindLevelModifierMetadata(key) : nullptr;
    return metadata != nullptr ? std::string(metadata->statName.CStr()) : std::string();
}

void KyMetricsGameLink::GetWeaponNames(std::vector<std::string>& out) const
{
    out.clear();
    std::vector<KyStringFixed<64>> names;
    KyArmoryUtils::GetAllWeaponNames(names);
    for (const auto& name : names)
        out.emplace_back(name.CStr());
}

float KyMetricsGameLink::GetLevelPlayTime() const { return KyPickupUtils::GetLevelPlayTime(); }

bool KyMetricsGameLink::IsHqLevel() const
{
    // The level manager answers while a level exists; without one nothing
    // answers and the level is not an HQ level.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage message(KyHash::Compute("PlayerStatsIsHqLevel"));
    message.SetArgument(false);
    entities->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

bool KyMetricsGameLink::IsJetpackExplosionGrenade(uint32_t weaponId) const
{
    // Asked at every kill: the thread's copy keeps its lists' room.
    static thread_local KyGrenadeData t_grenade;
    return KyArmoryUtils::GetGrenadeData(KyHash::FromValue(weaponId), t_grenade) && t_grenade.jetpackexplosion;
}
// The design data's average player, for every party size and level kind
// (the figures are one player's): the grades have something to compare
// with before, or without, online averages.
bool KyMetricsGameLink::GetDefaultAverageMetrics(int32_t, KyAveragePlayerMetrics& out) const
{
    KyGameDesignData* design = MetricsLinkDesign();
    const KyGlobalSettings* settings = design != nullptr ? design->GetGlobalSettings() : nullptr;
    if (settings == nullptr || !(settings->m_averageLevelSeconds > 0.0f) || settings->m_averageKillDeciles.size() < 2 ||
        settings->m_averageDamageDeciles.size() < 2 || settings->m_averageDamageTakenDeciles.size() < 2)
        return false;
    out.AvgLevelTimeNormal = out.AvgLevelTimeHQ = out.AvgLevelTimeBonus = out.AvgLevelTimeCheckpoint =
        settings->m_averageLevelSeconds;
    out.DecileKills = out.DecileKillsInHq = out.DecileKillsInBonus = out.DecileKillsInCheckpoint =
        settings->m_averageKillDeciles;
    out.DecileDmg = out.DecileDmgToBoss = out.DecileDmgInBonus = out.DecileDmgInCheckpoint =
        settings->m_averageDamageDeciles;
    out.DecileDmgTaken = out.DecileDmgTakenInHq = out.DecileDmgTakenInBonus = out.DecileDmgTakenInCheckpoint =
        settings->m_averageDamageTakenDeciles;
    return true;
}

int32_t KyMetricsGameLink::GetLevelType() const { return m_game != nullptr ? m_game->GetCurrentLevelType() : 0; }

int32_t KyMetricsGameLink::GetHostUserIndex() const
{
    // On the host, its first local player; a client cannot tell yet.
    KyGameUserManagerBase* users = m_game != nullptr ? m_game->GetGameUserManager() : nullptr;
    if (users == nullptr || !users->IsHost())
        return -1;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
        if (const KyGameUserBase* user = users->GetActiveGameUser(i))
            if (user->IsNetPlayerLocal())
                return i;
    return -1;
}

int32_t KyMetricsGameLink::GetOverridePackageId() const
{
    const auto* session = m_game != nullptr ? dynamic_cast<const KyGameSessionManager*>(m_game->GetSessionManager())
                                            : nullptr;
    return session != nullptr ? int32_t(session->GetOverridePackageId()) : 0;
}
