#pragma once

#include "game/online/IKyMetricsGameLink.h"

class IKyGameFlow;

// The metrics' view of the running game: the players' profiles and
// equipment (gun, hat, boosts, relic) against the design libraries, the
// level's type, play time and HQ flag, the host's seat and the session's
// override package. The game ships no built-in average metrics, so the
// defaults answer "nothing known".
class KyMetricsGameLink : public IKyMetricsGameLink
{
public:
    explicit KyMetricsGameLink(IKyGameFlow* game) : m_game(game) {}

    bool GetProfileFacts(const KyGameUserBase* user, KyMetricsProfileFacts& out) const override;
    void SetMissionInProgress(KyGameUserBase* user, bool inProgress) override;
    void GetEquipmentFacts(const KyGameUserBase* user, KyMetricsEquipmentFacts& out) const override;
    std::string FindLevelModifierName(uint32_t key, const char* name) const override;
    void GetWeaponNames(std::vector<std::string>& out) const override;
    bool GetDefaultAverageMetrics(int32_t playerCount, KyAveragePlayerMetrics& out) const override;
    int32_t GetLevelType() const override;
    float GetLevelPlayTime() const override;
    bool IsHqLevel() const override;
    int32_t GetOverridePackageId() const override;
    int32_t GetHostUserIndex() const override;
    bool IsJetpackExplosionGrenade(uint32_t weaponId) const override;

private:
    IKyGameFlow* m_game;
};
