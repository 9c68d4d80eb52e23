#pragma once

#include <cstring>

#include "engine/entity/KyStateStack.h"

class KyInitialInteractiveMenu;
class KyStateStack;

// The first screen's start-up sequence: the names its states are registered
// under, in their order.
namespace KyInitialInteractiveMenuStates
{
inline constexpr const char* kShowQuitReason = "ShowQuitReason";
inline constexpr const char* kDelayBeforeSignIn = "DelayBeforeSignIn";
inline constexpr const char* kAutoSignInPreInvite = "AutoSignInPreInvite";
inline constexpr const char* kDownloadOverrideDataPreInvite = "DownloadOverrideDataPreInvite";
inline constexpr const char* kDownloadOverrideDataOnExit = "DownloadOverrideDataOnExit";
inline constexpr const char* kDelayBeforeQueryInviteSessionData = "DelayBeforeQueryInviteSessionData";
inline constexpr const char* kWaitForInviteSessionData = "WaitForInviteSessionData";
inline constexpr const char* kWaitingForSignIn = "WaitingForSignIn";
inline constexpr const char* kLoadRemoteData = "LoadRemoteData";
inline constexpr const char* kApplyHatsOverride = "ApplyHatsOverride";
inline constexpr const char* kTransitionToNextMenu = "TransitionToNextMenu";
inline constexpr const char* kInviteSessionDataError = "InviteSessionDataError";
inline constexpr const char* kShowTimeSkewWarning = "ShowTimeSkewWarning";

// The seconds each wait allows.
inline constexpr float kDelayBeforeSignInSeconds = 0.5f;
inline constexpr float kInviteQueryDelaySeconds = 10.0f;
inline constexpr float kInviteDataFirstReadSeconds = 4.0f;
inline constexpr float kInviteDataGiveUpSeconds = 20.0f;
inline constexpr float kRemoteDataLimitSeconds = 10.0f;
// The hat overrides the last start-up step reads again.
inline constexpr const char* kHatsOverrideFile = "design\\global\\hats_override.xml";

inline bool IsNamed(const char* state, const char* name) { return state != nullptr && std::strcmp(state, name) == 0; }

// Makes the states and registers them on the screen's stack, in order.
void AddAll(KyStateStack& stack, KyInitialInteractiveMenu* menu);
}  // namespace KyInitialInteractiveMenuStates
