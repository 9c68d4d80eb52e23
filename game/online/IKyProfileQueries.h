#pragma once

#include <cstdint>

class KyGameUserBase;
class KyGameUserProfileManager;
struct KyGameUserProfile;

// What the session layer reads and sets of the players' profiles without the
// profile's classes: a user's loaded profile, its performance value and
// score, its changed flag, unloading it, and the performance levels of the
// design data. The profile side implements it; the game manager installs it
// when it is made. Without it (Peek gives null) no profile is found, nothing
// is set and every score is of level 0. Game thread only.
class IKyProfileQueries
{
public:
    // The installed queries, or null.
    static const IKyProfileQueries* Peek() { return s_installed; }
    static void Install(const IKyProfileQueries* queries) { s_installed = queries; }

    // The user's profile when it is loaded; null otherwise.
    virtual KyGameUserProfile* GetLoadedProfile(const KyGameUserBase* user) const = 0;
    virtual bool IsValid(const KyGameUserProfile& profile) const = 0;
    // The best run's score.
    virtual double GetPerformanceValue(const KyGameUserProfile& profile) const = 0;
    virtual uint32_t GetDifficultyCategory(const KyGameUserProfile& profile) const = 0;
    virtual void AddPerformanceScore(KyGameUserProfile& profile, double points) const = 0;
    virtual void SetProfileChanged(KyGameUserProfile& profile, bool changed) const = 0;
    // The profile is no longer loaded (its user signed out of the session).
    virtual void UnloadProfile(KyGameUserProfile& profile) const = 0;
    // The profile manager's slot holds no profile.
    virtual void ResetProfileState(KyGameUserProfileManager& profiles, int32_t localSlot) const = 0;
    // The performance level a score has reached; 0 without performance data.
    virtual uint32_t GetPerformanceLevelForScore(double score) const = 0;

protected:
    ~IKyProfileQueries() = default;

private:
    static inline const IKyProfileQueries* s_installed = nullptr;
};
