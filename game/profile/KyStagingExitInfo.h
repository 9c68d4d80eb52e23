#pragma once

// What the staging screen's host reads from the profiles when the group is
// ready, and the tutorial offer's changes to them (game thread).
namespace KyGameUserProfileUtils
{
// Bits of the profile's "miscflags" that follow a user through a mission's
// levels: set when one of its levels starts for the user; set when the user
// went on from staging off the group's place in the mission after it had
// been in a level (it left that level). Both are cleared at the mission's end.
constexpr unsigned kWasInLevelFlag = 0x1u;
constexpr unsigned kLeftLevelFlag = 0x2u;

struct tStagingExitInfo
{
    // The host's mission stands on a node map.
    bool hasNodeMapProgress = false;
    // No story progress and the tutorial neither played nor declined; never
    // in trade-show play.
    bool tutorialWanted = false;
    // The host's last mission ended and its end is not yet carried out
    // (the post-mission lockbox level is still to come), and whether it was won.
    bool runEnded = false;
    bool runWon = false;
    // A relic still to choose, or a lost mission's items waiting in the lockbox.
    bool relicOrLossPending = false;
};
// False, with the record cleared, without a loaded host profile.
bool GetStagingExitInfo(tStagingExitInfo& out);
// Every active profile has declined the tutorial (it is not offered again).
void SetTutorialDeclined();
// A run that ended starts over: every session profile gets a fresh node
// map; the count of missions in the run goes up by one after a won run and
// back to 0 after a lost one. A profile whose map the mission's end already
// reset is left alone (its mission was counted then).
void StartNewRunForSessionUsers(bool runWon);
// What the host's leaving staging does to the active profiles for a start
// that is not the post-mission lockbox level: a run that ended is carried
// out (its mission id kept); the lost run's lockbox collection is dropped;
// a relic still to be given or chosen is settled.
void PrepareEndedRuns();
void ClearRunLost();
void ResolvePendingRelics();
// The tutorial's mission: a new mission identifier for every session profile.
bool BeginTutorialMission();
}  // namespace KyGameUserProfileUtils
