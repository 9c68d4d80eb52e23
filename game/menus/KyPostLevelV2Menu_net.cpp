// The results screen's session messages: the host's phases, the team's
// transition value and the items' states of remote players.
#include "game/menus/KyPostLevelV2Menu.h"

#include "game/menus/KyPostLevelV2Menu_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyReadyTimerServices.h"

bool KyPostLevelV2Menu::OnPhaseMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The host decides the phases: a peer's message is not taken, and the
    // host ignores the copy of its own.
    if (GetUserManager() == nullptr || GetUserManager()->IsHost())
        return false;
    // The sender and the expected size go in before the phase byte is read below; a refused
    // message still counts as handled.
    if (!FromSessionHost(message, KyResultsLocal::kPhaseSize, from, "KyPostLevelV2Menu::OnPhaseMessage",
                         "Ignored a phase message not from the host"))
        return true;
    if (m_stateMachine == nullptr)
        return true;
    // The byte after the header picks the phase: 2 starts the second phase, 3 the automatic stats.
    // Other values change nothing.
    if (message[KyResultsLocal::kHeader] == 2)
    {
        ChangeState("TransitionToPhase2State");
        // The second phase begins with the local users not ready, so each has to press again.
        if (m_phaseTimers[1] != nullptr)
            m_phaseTimers[1]->ClearLocalReady();
    }
    else if (message[KyResultsLocal::kHeader] == 3)
        ChangeState("AutoShowStats");
    return true;
}

bool KyPostLevelV2Menu::OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (GetUserManager() == nullptr || GetUserManager()->IsHost())
        return false;
    if (!FromSessionHost(message, KyResultsLocal::kTransitionSize, from, "KyPostLevelV2Menu::OnTransitionMessage",
                         "Ignored a transition message not from the host"))
        return true;
    const double value = KyResultsLocal::ResultsReadDouble(message + KyResultsLocal::kHeader);
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    // The finite test is needed beside the range: a NaN fails both comparisons and would pass as
    // in range. Exactly 0 and exactly kMaxPerformance are accepted.
    if (!std::isfinite(value) || value < 0.0 || value > KyResultsLocal::kMaxPerformance)
        KyLog(kLogWarning, g_logChannelDefault, "KyPostLevelV2Menu::OnTransitionMessage",
              "Ignored a performance value out of range");
    else if (KyGamePerformance* performance = flow != nullptr ? flow->GetGamePerformance() : nullptr)
        performance->SetPerformance(value);
    // Runs even when the value was refused, as the message also announces the transition itself.
    if (!LoadingScreenShows())
        ListenToLoadingScreen();
    return true;
}

// The body is four pairs of user index and code. Code 2 means that the user's stats are closed, 3
// that they are open, and both show that the sender has reached the second phase. A pair (1, 3)
// thus opens the stats of user 1 here.
bool KyPostLevelV2Menu::OnItemStatesMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || message == nullptr ||
        KyGameSessionMessageDefs::ReadSize(message) < KyResultsLocal::kItemStatesSize)
        return true;
    bool remotePhase2 = false;
    for (int32_t e = 0; e < 4; ++e)
    {
        // Read as signed, so a byte of 0xFF becomes -1 and the pair is skipped.
        const int8_t user = int8_t(message[KyResultsLocal::kHeader + 2 * e]);
        const uint8_t code = message[KyResultsLocal::kHeader + 2 * e + 1];
        // A machine speaks only for its own users; indices past the four
        // panels never index them.
        if (user < 0 || user >= 4)
            continue;
        const KyGameUserBase* game = users->GetActiveGameUser(user);
        if (game == nullptr || game->IsNetPlayerLocal() || !KyGameSessionUtils::IsRemoteUserOfSender(game, from))
            continue;
        // Noted before the slot lookup, so a remote user without a slot here still counts for the
        // phase.
        if (code == 2 || code == 3)
            remotePhase2 = true;
        const int32_t slot = FindUserSlot(user);
        if (slot < 0 || m_slots[slot].stats.Get() == nullptr)
            continue;
        // Stats already in the wanted state are left alone, so a repeated message does not show or
        // hide them again.
        if (code == 2 && m_slots[slot].stats->IsActive())
            ShowStats(slot, false, true);
        else if (code == 3 && !m_slots[slot].stats->IsActive())
            ShowStats(slot, true, true);
    }
    // Only a screen still waiting in the first phase follows the peers; later messages find
    // another state and cannot restart the transition.
    if (remotePhase2 && m_results.syncPhaseFromPeers &&
        std::strcmp(GetStateName(), "WaitForTransitionToPhase2State") == 0)
        ChangeState("TransitionToPhase2State");
    return true;
}
