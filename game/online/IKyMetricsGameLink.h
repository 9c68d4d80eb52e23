#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KyUuid.h"

class KyGameUserBase;
struct KyAveragePlayerMetrics;

// What the metrics manager reads of a player's profile.
struct KyMetricsProfileFacts
{
    KyUuid uuid;
    uint64_t currency = 0;
    int64_t timePlayed = 0;
    double pendingPerformanceScore = 0.0;
    int32_t difficulty = -1;  // 0 easy, 1 default, 2 insane
    bool missionInProgress = false;
    KyUuid currentMissionUuid;
};

// One equipped boost as the metrics record it.
struct KyMetricsBoostFacts
{
    struct Modifier
    {
        std::string name;
        std::string displayName;
        bool beneficial = false;
    };
    int32_t typeValue = 0;  // position of the boost's definition in the boost library
    std::vector<Modifier> modifiers;  // the modifiers the stat-modifier data knows, in order
};

// What the metrics manager reads of a player's equipment.
struct KyMetricsEquipmentFacts
{
    bool hasGun = false;
    std::string gunName;
    bool gunFlag = false;
    std::string hatName;  // empty: no hat or no definition
    std::vector<KyMetricsBoostFacts> boosts;
    bool hasRelic = false;
    std::string relicName;
    int32_t relicTypeValue = 0;
};

// The game's side of the metrics: profiles, equipment and the libraries, the
// running level and the session. Every answer has a "nothing known" form, so
// that a game without one of these parts records what it can.
class IKyMetricsGameLink
{
public:
    virtual ~IKyMetricsGameLink() = default;

    // False when the user has no profile.
    virtual bool GetProfileFacts(const KyGameUserBase* user, KyMetricsProfileFacts& out) const = 0;
    virtual void SetMissionInProgress(KyGameUserBase* user, bool inProgress) = 0;
    virtual void GetEquipmentFacts(const KyGameUserBase* user, KyMetricsEquipmentFacts& out) const = 0;
    // The level-modifier library's name of an active modifier; empty when not found.
    virtual std::string FindLevelModifierName(uint32_t key, const char* name) const = 0;
    // The weapon names the armory library lists.
    virtual void GetWeaponNames(std::vector<std::string>& out) const = 0;
    // The built-in averages of a player count (1-4); false when there are none.
    virtual bool GetDefaultAverageMetrics(int32_t playerCount, KyAveragePlayerMetrics& out) const = 0;
    virtual int32_t GetLevelType() const = 0;
    virtual float GetLevelPlayTime() const = 0;
    virtual bool IsHqLevel() const = 0;
    // The applied override data package (0: none).
    virtual int32_t GetOverridePackageId() const = 0;
    // The session slot (0-3) of the host's game user; -1 when unknown.
    virtual int32_t GetHostUserIndex() const = 0;
    // The grenade definition of a weapon id has its "jetpackexplosion" flag.
    virtual bool IsJetpackExplosionGrenade(uint32_t weaponId) const = 0;
};
