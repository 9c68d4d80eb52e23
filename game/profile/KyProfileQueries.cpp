/*
 * Forwards each query to the profile, the profile manager or the profile and score utilities,
 * adding no checks or state of its own. Callers work through the IKyProfileQueries interface and
 * so need not include the profile headers pulled in here. Changes made through it land in the
 * profile or manager passed in, so the one shared const object serves every caller.
 */
#include "game/profile/KyProfileQueries.h"

#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

const KyProfileQueries& KyProfileQueries::Get()
{
    // Built on the first call, which the language makes safe even when threads race to it. The
    // object lives until program exit, so callers may keep the reference.
    static const KyProfileQueries queries;
    return queries;
}

KyGameUserProfile* KyProfileQueries::GetLoadedProfile(const KyGameUserBase* user) const
{
    return KyGameUserProfileUtils::GetLoadedProfile(user);
}

bool KyProfileQueries::IsValid(const KyGameUserProfile& profile) const { return profile.IsValid(); }

double KyProfileQueries::GetPerformanceValue(const KyGameUserProfile& profile) const
{
    return KyGameUserProfileUtils::GetPerformanceValue(profile);
}

uint32_t KyProfileQueries::GetDifficultyCategory(const KyGameUserProfile& profile) const
{
    return profile.GetDifficultyCategory();
}

void KyProfileQueries::AddPerformanceScore(KyGameUserProfile& profile, double points) const
{
    profile.AddPerformanceScore(points);
}

void KyProfileQueries::SetProfileChanged(KyGameUserProfile& profile, bool changed) const
{
    KyGameUserProfileUtils::SetProfileChanged(profile, changed);
}

void KyProfileQueries::UnloadProfile(KyGameUserProfile& profile) const { KyGameUserProfileUtils::UnloadProfile(profile); }

void KyProfileQueries::ResetProfileState(KyGameUserProfileManager& profiles, int32_t localSlot) const
{
    profiles.ResetProfileState(localSlot);
}

uint32_t KyProfileQueries::GetPerformanceLevelForScore(double score) const
{
    return KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(score);
}
