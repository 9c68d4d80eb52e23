// The online popup's operations and what it does with their outcomes.
#include "game/menus/KyOnlinePopupMenu.h"

#include "engine/core/KyLog.h"
#include "game/online/KyGameSessionJoinInviteStateMachine.h"
#include "game/online/KyGameSessionJoinWithJoinCodeStateMachine.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionOperationStateMachines.h"
#include "game/online/KyGameSessionOperationStatus.h"
#include "game/online/KyGameSessionSearchStateMachine.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/session/IKyNetPlayer.h"

namespace
{
constexpr float kPopupCloseAfterSuccess = 2.0f;
constexpr float kPopupCloseAfterSmallOperation = 0.1f;
constexpr float kPopupCloseAfterLeaveFailure = 0.25f;
}  // namespace

KyOnlinePopupMenu::KyOnlinePopupMenu(KyGameSessionManager* session, KyGameUserManager* users)
    : m_session(session), m_users(users)
{
}

KyOnlinePopupMenu::~KyOnlinePopupMenu() { Clear(); }

void KyOnlinePopupMenu::Clear()
{
    delete m_host;
    delete m_search;
    delete m_joinCode;
    delete m_joinInvite;
    delete m_leave;
    delete m_modify;
    delete m_invite;
    m_host = nullptr;
    m_search = nullptr;
    m_joinCode = nullptr;
    m_joinInvite = nullptr;
    m_leave = nullptr;
    m_modify = nullptr;
    m_invite = nullptr;
    m_kind = kNone;
    m_closeIn = -1.0f;
}

void KyOnlinePopupMenu::Begin(Kind kind)
{
    Clear();
    m_kind = kind;
    m_lastPrompt = "";
    m_userSlot = FirstSessionSlot();
}

int32_t KyOnlinePopupMenu::FirstSessionSlot() const
{
    const auto* user = m_users != nullptr ? static_cast<const KyGameUser*>(m_users->GetFirstSessionLocalUser()) : nullptr;
    if (user != nullptr && user->GetNetworkPlayer() != nullptr)
        return user->GetNetworkPlayer()->GetLocalUserIndex();
    const int32_t primary = m_users != nullptr ? m_users->GetPrimaryLocalGameUserIndex() : -1;
    return primary >= 0 ? primary : 0;
}

void KyOnlinePopupMenu::StartHost(bool isPrivate)
{
    Begin(kHost);
    m_host = new KyGameSessionHostStateMachine(m_session);
    m_host->m_onHostSucceeded.Add(&KyOnlinePopupMenu::OnSucceeded, this);
    m_host->m_onHostFailed.Add(&KyOnlinePopupMenu::OnHostError, this);
    m_host->BeginHost(m_userSlot, 1, 0, isPrivate, false);
}

void KyOnlinePopupMenu::StartSearch()
{
    Begin(kSearch);
    m_search = new KyGameSessionSearchStateMachine(nullptr, m_users, m_session);
    m_search->m_onSearchFailed.Add(&KyOnlinePopupMenu::OnSearchError, this);
    m_search->m_onJoinFailed.Add(&KyOnlinePopupMenu::OnJoinFailed, this);
    m_search->m_onCancelled.Add(&KyOnlinePopupMenu::OnCancelled, this);
    m_search->m_onJoinPlayerStaging.Add(&KyOnlinePopupMenu::OnSucceeded, this);
    m_search->m_onJoinNodeMap.Add(&KyOnlinePopupMenu::OnNodeMap, this);
    m_search->m_onJoinRunMission.Add(&KyOnlinePopupMenu::OnRunMission, this);
    m_search->m_onJoinPostLevel.Add(&KyOnlinePopupMenu::OnPostLevel, this);
    m_search->BeginSearch(1, false, false, true, 0);
}

void KyOnlinePopupMenu::StartJoinWithCode(uint32_t joinCode)
{
    Begin(kJoinCode);
    m_joinCode = new KyGameSessionJoinWithJoinCodeStateMachine(m_users, m_session);
    m_joinCode->m_onRequestFailed.Add(&KyOnlinePopupMenu::OnSearchError, this);
    m_joinCode->m_onJoinFailed.Add(&KyOnlinePopupMenu::OnJoinFailed, this);
    m_joinCode->m_onCancelled.Add(&KyOnlinePopupMenu::OnCancelled, this);
    m_joinCode->m_onJoinPlayerStaging.Add(&KyOnlinePopupMenu::OnSucceeded, this);
    m_joinCode->m_onJoinNodeMap.Add(&KyOnlinePopupMenu::OnNodeMap, this);
    m_joinCode->m_onJoinRunMission.Add(&KyOnlinePopupMenu::OnRunMission, this);
    m_joinCode->m_onJoinPostLevel.Add(&KyOnlinePopupMenu::OnPostLevel, this);
    m_joinCode->BeginJoin(m_userSlot, joinCode);
}

void KyOnlinePopupMenu::StartJoinInvite()
{
    Begin(kJoinInvite);
    m_joinInvite = new KyGameSessionJoinInviteStateMachine(m_users, m_session);
    m_joinInvite->m_onJoinFailed.Add(&KyOnlinePopupMenu::OnJoinInviteFailed, this);
    m_joinInvite->m_onCancelled.Add(&KyOnlinePopupMenu::OnCancelled, this);
    m_joinInvite->m_onJoinPlayerStaging.Add(&KyOnlinePopupMenu::OnSucceeded, this);
    m_joinInvite->m_onJoinNodeMap.Add(&KyOnlinePopupMenu::OnNodeMap, this);
    m_joinInvite->m_onJoinRunMission.Add(&KyOnlinePopupMenu::OnRunMission, this);
    m_joinInvite->m_onJoinPostLevel.Add(&KyOnlinePopupMenu::OnPostLevel, this);
    m_joinInvite->BeginJoin(m_userSlot);
}

void KyOnlinePopupMenu::StartLeave()
{
    Begin(kLeave);
    m_leave = new KyGameSessionLeaveStateMachine(m_session);
    m_leave->m_onLeaveSucceeded.Add(&KyOnlinePopupMenu::OnSucceeded, this);
    m_leave->m_onLeaveFailed.Add(&KyOnlinePopupMenu::OnLeaveFailed, this);
    m_leave->BeginLeave();
}

void KyOnlinePopupMenu::StartModify(bool isPrivate)
{
    Begin(kModify);
    m_modify = new KyGameSessionModifyStateMachine(m_session);
    m_modify->m_onModifySucceeded.Add(&KyOnlinePopupMenu::OnCloseShort, this);
    m_modify->m_onModifyFailed.Add(&KyOnlinePopupMenu::OnModifyError, this);
    m_modify->BeginModify(isPrivate);
}

void KyOnlinePopupMenu::StartInvite()
{
    Begin(kInvite);
    m_invite = new KyGameSessionInviteStateMachine(m_session, m_users);
    m_invite->m_onInviteSucceeded.Add(&KyOnlinePopupMenu::OnCloseShort, this);
    m_invite->m_onInviteFailed.Add(&KyOnlinePopupMenu::OnCloseShort, this);
    m_invite->BeginInvite(m_userSlot);
}

void KyOnlinePopupMenu::Update(float dt)
{
    if (m_host != nullptr)
        m_host->Update(dt);
    if (m_search != nullptr)
        m_search->Update(dt);
    if (m_joinCode != nullptr)
        m_joinCode->Update(dt);
    if (m_joinInvite != nullptr)
        m_joinInvite->Update(dt);
    if (m_leave != nullptr)
        m_leave->Update(dt);
    if (m_modify != nullptr)
        m_modify->Update(dt);
    if (m_invite != nullptr)
        m_invite->Update(dt);
    if (m_closeIn < 0.0f)
        return;
    m_closeIn -= dt;
    if (m_closeIn > 0.0f)
        return;
    // The operation is over: its machine goes with the popup.
    Clear();
    m_onClosed.Invoke();
}

bool KyOnlinePopupMenu::Back()
{
    if (m_host != nullptr)
        return m_host->Cancel();
    if (m_search != nullptr)
        return m_search->Cancel();
    if (m_joinCode != nullptr)
        return m_joinCode->Cancel();
    if (m_joinInvite != nullptr)
        return m_joinInvite->Cancel();
    return false;
}

bool KyOnlinePopupMenu::CanCancel() const
{
    if (m_host != nullptr)
        return m_host->CanCancel();
    if (m_search != nullptr)
        return m_search->CanCancel();
    if (m_joinCode != nullptr)
        return m_joinCode->CanCancel();
    if (m_joinInvite != nullptr)
        return m_joinInvite->CanCancel();
    return false;
}

void KyOnlinePopupMenu::GetStatus(KyGameSessionOperationStatus& out) const
{
    out.m_valid = false;
    if (m_host != nullptr)
        m_host->GetStatus(out);
    else if (m_search != nullptr)
        m_search->GetStatus(out);
    else if (m_joinCode != nullptr)
        m_joinCode->GetStatus(out);
    else if (m_joinInvite != nullptr)
        m_joinInvite->GetStatus(out);
    else if (m_leave != nullptr)
        m_leave->GetStatus(out);
    else if (m_modify != nullptr)
        m_modify->GetStatus(out);
    else if (m_invite != nullptr)
        m_invite->GetStatus(out);
}

void KyOnlinePopupMenu::CloseAfter(float seconds)
{
    if (m_closeIn < 0.0f)
        m_closeIn = seconds;
}

void KyOnlinePopupMenu::ShowPrompt(const char* key)
{
    m_lastPrompt = key;
    KyLog(kLogStatus, g_logChannelDefault, "KyOnlinePopupMenu::ShowPrompt", "PromptMenu: %s", key);
}

void KyOnlinePopupMenu::OnJoinError(int32_t code)
{
    if (code == kJoinErrorVersionMismatch)
        ShowPrompt("ksiErrorJoinVersionMismatch1");
    else if (code == 9)
        ShowPrompt("ksiErrorJoinAndWait0");
    else
        ShowPrompt("ksiErrorJoin");
    CloseAfter(0.0f);
}

void KyOnlinePopupMenu::OnSucceeded(void* self) { static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterSuccess); }

void KyOnlinePopupMenu::OnCloseShort(void* self)
{
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterSmallOperation);
}

void KyOnlinePopupMenu::OnLeaveFailed(void* self)
{
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterLeaveFailure);
}

void KyOnlinePopupMenu::OnHostError(void* self, int32_t code)
{
    auto* popup = static_cast<KyOnlinePopupMenu*>(self);
    if (code != KyGameSessionHostStateMachine::kHostErrorCancelled && code != 4)
        popup->ShowPrompt("ksiErrorHost");
    popup->CloseAfter(0.0f);
}

void KyOnlinePopupMenu::OnJoinFailed(void* self, int32_t code) { static_cast<KyOnlinePopupMenu*>(self)->OnJoinError(code); }

void KyOnlinePopupMenu::OnJoinInviteFailed(void* self, int32_t code)
{
    auto* popup = static_cast<KyOnlinePopupMenu*>(self);
    KyLog(kLogStatus, g_logChannelDefault, "KyOnlinePopupMenu::OnJoinInviteError", "Showing join invite error");
    popup->ShowPrompt(code == 9 ? "ksiErrorJoinAndWait0" : "ksiErrorJoin");
    popup->CloseAfter(0.0f);
}

void KyOnlinePopupMenu::OnSearchError(void* self)
{
    auto* popup = static_cast<KyOnlinePopupMenu*>(self);
    popup->ShowPrompt("ksiErrorSearch");
    popup->CloseAfter(0.0f);
}

void KyOnlinePopupMenu::OnModifyError(void* self)
{
    auto* popup = static_cast<KyOnlinePopupMenu*>(self);
    popup->ShowPrompt("ksiErrorFailModifySession");
    popup->CloseAfter(kPopupCloseAfterSmallOperation);
}

void KyOnlinePopupMenu::OnCancelled(void* self, int32_t)
{
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterSuccess);
}

void KyOnlinePopupMenu::OnRunMission(void* self, const KyMissionData* mission, uint8_t mode)
{
    auto* popup = static_cast<KyOnlinePopupMenu*>(self);
    popup->m_onJoinRunMission.Invoke(popup->m_userSlot, mission, mode);
    popup->CloseAfter(0.0f);
}

void KyOnlinePopupMenu::OnNodeMap(void* self)
{
    auto* popup = static_cast<KyOnlinePopupMenu*>(self);
    popup->m_onJoinNodeMap.Invoke(popup->m_userSlot);
    popup->CloseAfter(0.0f);
}

void KyOnlinePopupMenu::OnPostLevel(void* self, const KyLevelResultsData* results)
{
    auto* popup = static_cast<KyOnlinePopupMenu*>(self);
    popup->m_onJoinPostLevel.Invoke(popup->m_userSlot, results);
    popup->CloseAfter(0.0f);
}
