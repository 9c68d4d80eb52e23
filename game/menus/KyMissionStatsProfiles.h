#pragma once

// Installs the profile side of the per-user mission statistics handler: the
// handler sits below the profiles and reaches their fields through it.
namespace KyMissionStatsProfiles
{
void Install();
}  // namespace KyMissionStatsProfiles
