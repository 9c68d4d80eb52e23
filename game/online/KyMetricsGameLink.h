#pragma once

#include "game/online/IKyMetricsGameLink.h"

class KyGameManager;

// The metrics' view of the running game: the players' profiles and equipped
// gun, the level type from the game manager, the host's seat and the
// session's override package. Does not read the hats, boosts and relics, the
// libraries, the built-in averages or the HQ flag yet: each answers "nothing
// known".
class KyMetricsGameLink : public IKyMetricsGameLink
{
public:
    explicit KyMetricsGameLink(KyGameManager* game) : m_game(game) {}

    bool GetProfileFacts(const KyGameUserBase* user, KyMetricsProfileFacts& out) const override;
    void SetMissionInProgress(KyGameUserBase* user, bool inProgress) override;
    void GetEquipmentFacts(const KyGameUserBase* user, KyMetricsEquipmentFacts& out) const override;
    std::string FindLevelModifierName(uint32_t key, const char* name) const override;
    void GetWeaponNames(std::vector<std::string>& out) const override;
    bool GetDefaultAverageMetrics(int32_t playerCount, KyAveragePlayerMetrics& out) const override;
    int32_t GetLevelType() const override;
    float GetLevelPlayTime() const override { return 0.0f; }
    bool IsHqLevel() const override { return false; }
    int32_t GetOverridePackageId() const override;
    int32_t GetHostUserIndex() const override;
    bool IsJetpackExplosionGrenade(uint32_t) const override { return false; }

private:
    KyGameManager* m_game;
};
