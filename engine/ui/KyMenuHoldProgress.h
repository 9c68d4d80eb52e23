#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"

class KyGameUserBase;
class KyGameUserManagerBase;
class KyMenuGamePad;
class KyMenuItemButtonHelp;

// What a hold reader reports of a pad: whether its input is pressed and how
// far it is held (0-1).
struct KyMenuHoldReading
{
    bool m_pressed = false;
    float m_amount = 0.0f;
};

// A source of hold input: {target, method(pad)}; set when either part is present.
struct KyMenuHoldReader
{
    using Method = KyMenuHoldReading (*)(void* target, KyMenuGamePad* pad);
    void* m_target = nullptr;
    Method m_method = nullptr;
    bool IsSet() const { return m_target != nullptr || m_method != nullptr; }
};

// A menu action that completes only while a button (or the pointer) is held:
// the largest hold amount of the readers becomes a progress 0-1 past a small
// dead zone, shown on a button-help glyph, and completion is latched once the
// progress reaches 1 during one press.
class KyMenuHoldProgress
{
public:
    // Below this hold amount the hold counts as inactive.
    static constexpr float kDeadZone = 0.15f;
    // Released progress falls this much a second in mode 0.
    static constexpr float kDecayPerSecond = 6.0f;
    // Every active user.
    static constexpr int32_t kAllUsers = -2;

    // Ready-made readers of the menu pad's select, left-mouse-button and
    // right-pad-up holds (the target is unused).
    static KyMenuHoldReader SelectReader();
    static KyMenuHoldReader MouseButtonReader();
    static KyMenuHoldReader RPadUpReader();

    void Init(KyGameUserManagerBase* users);
    float GetProgress() const { return m_progress; }
    bool IsCompleted() const { return m_completed; }
    bool IsHeld() const { return m_held; }

    // kind 2 skips the reading; kind 1 always shows the glyph's progress.
    // mode: what released progress does (0 decays, 1 drops, 2 stays).
    void UpdateForUser(float dt, KyMenuItemButtonHelp* help, int32_t slot, const KyMenuHoldReader* readers,
                       int32_t count, int32_t kind, int32_t mode);
    // The same for one game user (its menu pad).
    void UpdateForGameUser(float dt, KyMenuItemButtonHelp* help, KyGameUserBase* user,
                           const KyMenuHoldReader* readers, int32_t count, int32_t kind, int32_t mode);

private:
    // The progress read from one user's pad; active when past the dead zone.
    float ReadUser(KyGameUserBase* user, const KyMenuHoldReader* readers, int32_t count, bool& active,
                   bool& pressed) const;
    void Apply(float dt, KyMenuItemButtonHelp* help, float progress, bool active, bool pressed, int32_t kind,
               int32_t mode);

    KyGameUserManagerBase* m_users = nullptr;
    float m_progress = 0.0f;
    bool m_held = false;
    bool m_completed = false;
};

// How long the pointer's select is held inside a rectangle (menu space):
// progress is the held time over the pad's hold duration; completion is
// reported once, on the update that reaches 1.
class KyMenuPointerHold
{
public:
    void Reset();
    bool IsCompleted() const { return m_completed; }
    bool WasActive() const { return m_wasActive; }
    bool IsActive() const { return m_active; }
    float GetProgress() const { return m_progress; }
    // True on the update in which the hold completes.
    bool Update(float dt, KyMenuGamePad* pad, const KyBounds2D& rectangle);
    // As a hold reader: {active, progress} for the tracked pad, else nothing.
    KyMenuHoldReader AsReader() { return {this, &KyMenuPointerHold::Reader}; }
    static KyMenuHoldReading Reader(void* self, KyMenuGamePad* pad);

private:
    void Clear();

    KyMenuGamePad* m_pad = nullptr;
    bool m_active = false;
    bool m_wasActive = false;
    bool m_completed = false;
    float m_progress = 0.0f;
    float m_heldTime = 0.0f;
};
