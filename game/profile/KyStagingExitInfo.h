#pragma once

// What the staging screen's host reads from the profiles when the group is
// ready, and the tutorial offer's changes to them (game thread).
namespace KyGameUserProfileUtils
{
struct tStagingExitInfo
{
    // The host's mission stands on a node map.
    bool hasNodeMapProgress = false;
    // No story progress and the tutorial neither played nor declined; never
    // in trade-show play.
    bool tutorialWanted = false;
};
// False, with the record cleared, without a loaded host profile.
bool GetStagingExitInfo(tStagingExitInfo& out);
// Every active profile has declined the tutorial (it is not offered again).
void SetTutorialDeclined();
// The tutorial's mission: a new mission identifier for every session profile.
bool BeginTutorialMission();
}  // namespace KyGameUserProfileUtils
