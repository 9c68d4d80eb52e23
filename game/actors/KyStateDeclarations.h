#pragma once

// The opening of a state class of a state stack (below "public:"): the
// constructor of the machine's own state base, and the steps the state
// overrides.
#define KY_STATE_ENTER_TICK                            \
    using StateBase::StateBase;                        \
    void OnEnter(const char* previousState) override; \
    void Tick(float dt) override;
#define KY_STATE_ENTER_TICK_EXIT \
    KY_STATE_ENTER_TICK          \
    void OnExit(const char* nextState) override;
