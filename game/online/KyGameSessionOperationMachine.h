#pragma once

class KyGameSessionManager;
class KyStateStack;
// The base of the states of an operation machine (private to their sources).
template <class Machine>
class KyGameSessionOperationState;

// What every session operation machine shares: the session manager it drives
// and its stack of named states, which it owns and updates; the top state
// answers a cancel and tells whether it offers one. Game thread only; every
// change of state takes effect at the next update.
class KyGameSessionOperationMachine
{
public:
    explicit KyGameSessionOperationMachine(KyGameSessionManager* session);
    ~KyGameSessionOperationMachine();
    KyGameSessionOperationMachine(const KyGameSessionOperationMachine&) = delete;
    KyGameSessionOperationMachine& operator=(const KyGameSessionOperationMachine&) = delete;

    void Update(float dt);
    bool Cancel();
    bool CanCancel() const;
    bool IsIdle() const;

    KyGameSessionManager* GetSessionManager() const { return m_session; }
    KyStateStack* GetStateStack() const { return m_stack; }
    const char* GetStateName() const;

protected:
    // True when idle; otherwise the refused request is logged under `function`.
    bool IsIdleForRequest(const char* function) const;

    KyGameSessionManager* m_session;
    KyStateStack* m_stack;
};
