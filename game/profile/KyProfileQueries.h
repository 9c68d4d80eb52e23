/*
 * Declares the stateless adapter that lets code knowing only the IKyProfileQueries interface read
 * and change profiles. Its methods are const because the adapter holds nothing; what they change
 * comes in by non-const reference. GetLoadedProfile alone returns a pointer, which a caller must
 * test before passing the profile to the methods that take a reference.
 */
#pragma once

#include "game/online/IKyProfileQueries.h"

// The profiles' answers to the session layer's queries. Holds nothing; the
// game manager installs the shared one.
class KyProfileQueries final : public IKyProfileQueries
{
public:
    static const KyProfileQueries& Get();

    KyGameUserProfile* GetLoadedProfile(const KyGameUserBase* user) const override;
    bool IsValid(const KyGameUserProfile& profile) const override;
    double GetPerformanceValue(const KyGameUserProfile& profile) const override;
    uint32_t GetDifficultyCategory(const KyGameUserProfile& profile) const override;
    void AddPerformanceScore(KyGameUserProfile& profile, double points) const override;
    void SetProfileChanged(KyGameUserProfile& profile, bool changed) const override;
    void UnloadProfile(KyGameUserProfile& profile) const override;
    void ResetProfileState(KyGameUserProfileManager& profiles, int32_t localSlot) const override;
    uint32_t GetPerformanceLevelForScore(double score) const override;
};
