/*
 * Owns the state stack of an operation and forwards updates, cancels and status queries to it, so
 * a derived machine supplies the states and requests the changes.
 */
#include "game/online/KyGameSessionOperationMachine.h"

#include "game/online/KyGameSessionOperation_local.h"

KyGameSessionOperationMachine::KyGameSessionOperationMachine(KyGameSessionManager* session)
    : m_session(session), m_stack(new KyStateStack())
{
}

KyGameSessionOperationMachine::~KyGameSessionOperationMachine() { delete m_stack; }

void KyGameSessionOperationMachine::Update(float dt) { m_stack->Update(dt); }

bool KyGameSessionOperationMachine::Cancel()
{
    // The cast is unchecked, so states put on this stack must derive from
    // KyGameSessionOperationBaseState.
    auto* state = static_cast<KyGameSessionOperationBaseState*>(m_stack->GetTopState());
    return state != nullptr && state->Cancel();
}

bool KyGameSessionOperationMachine::CanCancel() const
{
    auto* state = static_cast<KyGameSessionOperationBaseState*>(m_stack->GetTopState());
    return state != nullptr && state->CanCancel();
}

bool KyGameSessionOperationMachine::IsIdle() const { return KyGameSessionOperation::IsStackIdle(m_stack); }

const char* KyGameSessionOperationMachine::GetStateName() const { return m_stack->GetTopStateName(); }

bool KyGameSessionOperationMachine::IsIdleForRequest(const char* function) const
{
    if (IsIdle())
        return true;
    // The text is shared by the machines, so only `function` tells which request was refused.
    KyLog(kLogError, g_logChannelDefault, function, "%s", KyGameSessionOperation::kRefusedText);
    return false;
}
