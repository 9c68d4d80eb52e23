/*
 * Gives the story action manager's messages their ids, each a hash of the message's name computed
 * at compile time. The first group comes in and is dispatched by HandleMessage; the second goes
 * out from the manager to its subscribers. The constructor and destructor both walk
 * kSubscriptions, which keeps subscribing and unsubscribing matched.
 */
#pragma once

// Message ids of the story action manager, shared by its sources.

#include <cstdint>

#include "engine/core/KyHash.h"

namespace KyStoryActionManagerMsg
{
// These ids are case labels in one switch, so two names with the same hash would stop the build. A
// new incoming message needs an id here, an entry in kSubscriptions and a case in HandleMessage.
constexpr uint32_t kInstallListener = KyHash::Compute("InstallStoryActionTriggerListener");
constexpr uint32_t kUninstallListener = KyHash::Compute("UninstallStoryActionTriggerListener");
constexpr uint32_t kTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kRegisterSound = KyHash::Compute("RegisterStoryActionSoundInstance");
constexpr uint32_t kStopSound = KyHash::Compute("StopStoryActionSoundInstance");
constexpr uint32_t kFindSound = KyHash::Compute("FindStoryActionSoundInstance");
constexpr uint32_t kEndLevelSection = KyHash::Compute("InformEndLevelSection");
constexpr uint32_t kQueryRootRunning = KyHash::Compute("QueryAnyRootActionsRunning");
// Answered from the flag that Tick publishes, whereas the query above searches the live list by
// name.
constexpr uint32_t kQueryActive = KyHash::Compute("QueryStoryActionsActive");
constexpr uint32_t kPushEnableRide = KyHash::Compute("RequestPushEnableRide");
constexpr uint32_t kPopEnableRide = KyHash::Compute("RequestPopEnableRide");
constexpr uint32_t kClearEnableRide = KyHash::Compute("RequestClearEnableRide");
constexpr uint32_t kAllEnableRide = KyHash::Compute("RequestAllEnableRideAllPlayers");
constexpr uint32_t kSetExitVote = KyHash::Compute("SetExitVote");
constexpr uint32_t kClearExitVotes = KyHash::Compute("RequestClearExitVotes");
constexpr uint32_t kHoldAtEnd = KyHash::Compute("RequestHoldAtEnd");
constexpr uint32_t kCompasses = KyHash::Compute("EnableStoryActionPlayerCompasses");
constexpr uint32_t kHudVisible = KyHash::Compute("SetStoryActionHudVisible");
constexpr uint32_t kBeginPrompt = KyHash::Compute("EnableStoryActionBeginLevelPrompt");
constexpr uint32_t kHudInitialized = KyHash::Compute("InformLevelHudInitialized");
constexpr uint32_t kPreDestroyLevel = KyHash::Compute("InformPreDestroyLevel");

// Sent when a listener fires or expires and when the exit vote needs an action.
constexpr uint32_t kRequestStoryAction = KyHash::Compute("RequestStoryAction");
// In these pairs push hides and pop shows again, so enabling a switch sends the pop.
constexpr uint32_t kPushHideCompasses = KyHash::Compute("PushHidePlayerCompasses");
constexpr uint32_t kPopHideCompasses = KyHash::Compute("PopHidePlayerCompasses");
constexpr uint32_t kPushHideHud = KyHash::Compute("PushHideHud");
constexpr uint32_t kPopHideHud = KyHash::Compute("PopHideHud");
constexpr uint32_t kPushHideBeginPrompt = KyHash::Compute("PushHideBeginLevelPrompt");
constexpr uint32_t kPopHideBeginPrompt = KyHash::Compute("PopHideBeginLevelPrompt");

// Every message the receiver subscribes to ("Trigger" reaches it as a listener).
constexpr uint32_t kSubscriptions[] = {
    kInstallListener, kUninstallListener, kRegisterSound, kStopSound,      kFindSound,     kEndLevelSection,
    kQueryRootRunning, kQueryActive,      kPushEnableRide, kPopEnableRide, kClearEnableRide, kAllEnableRide,
    kSetExitVote,     kClearExitVotes,    kHoldAtEnd,     kCompasses,      kHudVisible,    kBeginPrompt,
    kHudInitialized,  kPreDestroyLevel};
}  // namespace KyStoryActionManagerMsg
