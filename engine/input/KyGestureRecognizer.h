/*
 * Base for gesture state machines: a derived class consumes samples in ProcessData, advances its
 * state and calls NotifyCallback, whose receiver reads the result back from the recogniser it is
 * handed.
 */
#pragma once

#include <cstdint>

struct PlatformGestureData;

// A small state machine fed pointer samples that calls back when it
// recognises its gesture.
class KyGestureRecognizer
{
public:
    enum State : int32_t
    {
        kStateIdle = 0,
        kStateBegan = 1,
        kStateInProgress = 2,
        kStateRecognized = 3,
        kStateCancelled = 4,
    };
    // Bits of m_flags. KyGestureMgr offers samples without testing the enabled bit, so a derived
    // ProcessData has to honour it.
    static constexpr uint8_t kFlagEnabled = 0x01;
    static constexpr uint8_t kFlagConsumes = 0x04;

    using Callback = void (*)(KyGestureRecognizer* recognizer);

    KyGestureRecognizer() = default;
    virtual ~KyGestureRecognizer() = default;
    KyGestureRecognizer(const KyGestureRecognizer&) = delete;
    KyGestureRecognizer& operator=(const KyGestureRecognizer&) = delete;

    virtual void Update(float dt) { (void)dt; }
    virtual void Reset() { m_state = kStateIdle; }
    // True when the sample is consumed: later recognisers do not see it.
    virtual bool ProcessData(const PlatformGestureData& data) = 0;

    void SetCallback(Callback callback) { m_callback = callback; }
    // The callback gets only the base pointer, so it must be paired with the concrete type it
    // casts to.
    void NotifyCallback()
    {
        if (m_callback != nullptr)
            m_callback(this);
    }

    int32_t GetState() const { return m_state; }
    uint8_t GetPriority() const { return m_priority; }
    // KyGestureMgr reads the priority only while inserting; a change after AddRecognizer does not
    // move the recogniser.
    void SetPriority(uint8_t priority) { m_priority = priority; }
    bool IsEnabled() const { return (m_flags & kFlagEnabled) != 0; }
    void SetEnabled(bool enabled) { m_flags = enabled ? (m_flags | kFlagEnabled) : (m_flags & ~kFlagEnabled); }
    bool Consumes() const { return (m_flags & kFlagConsumes) != 0; }
    void SetConsumes(bool consumes) { m_flags = consumes ? (m_flags | kFlagConsumes) : (m_flags & ~kFlagConsumes); }

protected:
    int32_t m_state = kStateIdle;
    uint8_t m_priority = 0;
    uint8_t m_flags = kFlagEnabled;
    Callback m_callback = nullptr;
};
