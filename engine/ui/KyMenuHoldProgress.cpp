/*
 * Turns held buttons and a held pointer into a 0-1 progress for menu actions that need a hold. An
 * update finds the user's menu pad, runs the readers on it and hands the largest amount to Apply,
 * which tracks the press, latches completion and drives the glyph. The pointer hold keeps its own
 * timer and can join in as one more reader; update it first, or its reading lags by one update.
 * Nothing happens until Init has supplied a user manager.
 */
#include "engine/ui/KyMenuHoldProgress.h"

#include <algorithm>

#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuUtils.h"

namespace
{
KyMenuHoldReading KyHoldReadAction(KyMenuGamePad* pad, KyMenuGamePad::Hold hold)
{
    if (pad == nullptr)
        return {};
    const KyInputActionHold& action = pad->GetHold(hold);
    return {action.m_held, action.GetHoldProgress()};
}
KyMenuHoldReading KyHoldReadSelect(void*, KyMenuGamePad* pad) { return KyHoldReadAction(pad, KyMenuGamePad::kHoldSelect); }
KyMenuHoldReading KyHoldReadMouse(void*, KyMenuGamePad* pad)
{
    return KyHoldReadAction(pad, KyMenuGamePad::kHoldLeftMouseButton);
}
KyMenuHoldReading KyHoldReadRPadUp(void*, KyMenuGamePad* pad) { return KyHoldReadAction(pad, KyMenuGamePad::kHoldRPadUp); }

KyMenuGamePad* KyHoldMenuPad(KyGameUserBase* user)
{
    if (user == nullptr)
        return nullptr;
    KyBaseGamePad* pad = user->FindGamePad("menu");
    return pad != nullptr ? KyDynamicCast<KyMenuGamePad>(pad) : nullptr;
}
}  // namespace

KyMenuHoldReader KyMenuHoldProgress::SelectReader() { return {nullptr, &KyHoldReadSelect}; }
KyMenuHoldReader KyMenuHoldProgress::MouseButtonReader() { return {nullptr, &KyHoldReadMouse}; }
KyMenuHoldReader KyMenuHoldProgress::RPadUpReader() { return {nullptr, &KyHoldReadRPadUp}; }

void KyMenuHoldProgress::Init(KyGameUserManagerBase* users)
{
    m_users = users;
    m_progress = 0.0f;
    m_held = false;
    m_completed = false;
}

// The two flags are only raised here, never cleared, so one pair can collect the state of several
// users; the caller has to start them at false.
float KyMenuHoldProgress::ReadUser(KyGameUserBase* user, const KyMenuHoldReader* readers, int32_t count,
                                   bool& active, bool& pressed) const
{
    KyMenuGamePad* pad = KyHoldMenuPad(user);
    float amount = 0.0f;
    for (int32_t i = 0; pad != nullptr && readers != nullptr && i < count; ++i)
    {
        if (!readers[i].IsSet() || readers[i].m_method == nullptr)
            continue;
        const KyMenuHoldReading reading = readers[i].m_method(readers[i].m_target, pad);
        amount = std::max(amount, reading.m_amount);
        pressed = pressed || reading.m_pressed;
    }
    if (amount > kDeadZone)
    {
        active = true;
        // Rescales what lies past the dead zone so the display starts near zero: 0.575 gives 0.425
        // / 0.85 = 0.5. A full amount of 1 still gives 1, which the completion test in Apply
        // needs.
        return (amount - kDeadZone) / (1.0f - kDeadZone);
    }
    return 0.0f;
}

void KyMenuHoldProgress::UpdateForUser(float dt, KyMenuItemButtonHelp* help, int32_t slot,
                                       const KyMenuHoldReader* readers, int32_t count, int32_t kind, int32_t mode)
{
    if (m_users == nullptr)
        return;
    bool active = false;
    bool pressed = false;
    float progress = 0.0f;
    // Kind 2 still reaches Apply with nothing held, so progress left from earlier updates is
    // released as the mode says.
    if (kind != 2)
    {
        if (slot == kAllUsers)
        {
            for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
            {
                KyGameUserBase* user = m_users->GetActiveGameUser(i);
                if (user != nullptr)
                    progress = std::max(progress, ReadUser(user, readers, count, active, pressed));
            }
        }
        else
        {
            progress = ReadUser(m_users->GetActiveGameUser(slot), readers, count, active, pressed);
        }
    }
    Apply(dt, help, progress, active, pressed, kind, mode);
}

void KyMenuHoldProgress::UpdateForGameUser(float dt, KyMenuItemButtonHelp* help, KyGameUserBase* user,
                                           const KyMenuHoldReader* readers, int32_t count, int32_t kind, int32_t mode)
{
    if (m_users == nullptr)
        return;
    bool active = false;
    bool pressed = false;
    const float progress = kind != 2 ? ReadUser(user, readers, count, active, pressed) : 0.0f;
    Apply(dt, help, progress, active, pressed, kind, mode);
}

void KyMenuHoldProgress::Apply(float dt, KyMenuItemButtonHelp* help, float progress, bool active, bool pressed,
                               int32_t kind, int32_t mode)
{
    // Release ends the press but leaves m_completed set until the next press begins, so
    // IsCompleted stays true after the button is let go.
    if (!pressed)
        m_held = false;
    else if (!m_held)
    {
        m_completed = false;
        m_held = true;
    }
    if (m_held && progress >= 1.0f)
        m_completed = true;

    float shown = progress;
    bool shownActive = active;
    // Progress is 0 whenever active is false, so mode 1 needs no branch to drop. In mode 0 an
    // unfinished hold drains, 0.6 with dt 0.05 becoming 0.6 - 0.3 = 0.3, while a completed one
    // goes straight to 0.
    if (!active && m_progress > 0.0f)
    {
        if (mode == 2)
        {
            shown = m_progress;
            shownActive = true;
        }
        else if (mode == 0)
        {
            shown = m_completed ? 0.0f : std::max(0.0f, m_progress - dt * kDecayPerSecond);
            shownActive = !m_completed;
        }
    }
    if (help != nullptr && help->GetGlyph() != nullptr)
        help->GetGlyph()->SetHoldProgress(kind == 1 ? true : shownActive, shown);
    m_progress = shown;
}

void KyMenuPointerHold::Clear()
{
    m_completed = false;
    m_heldTime = 0.0f;
    m_progress = 0.0f;
}

void KyMenuPointerHold::Reset()
{
    m_active = false;
    m_wasActive = false;
    Clear();
}

bool KyMenuPointerHold::Update(float dt, KyMenuGamePad* pad, const KyBounds2D& rectangle)
{
    m_pad = pad;
    if (pad == nullptr)
    {
        Reset();
        return false;
    }
    const KyInputActionHold& select = pad->GetHold(KyMenuGamePad::kHoldLeftMouseButton);
    if (!select.m_held)
    {
        // Lets WasActive report a release that ends a hold inside the rectangle; a second released
        // update clears it.
        m_wasActive = m_active;
        m_active = false;
        Clear();
        return false;
    }
    const KyMenuPointerState& pointer = pad->GetPointer();
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint({pointer.m_x, pointer.m_y});
    if (!(point.x >= rectangle.m_left && point.x <= rectangle.m_right && point.y >= rectangle.m_top &&
          point.y <= rectangle.m_bottom))
    {
        // Leaving the rectangle drops the held time and both flags, so a later release outside
        // isn't reported, and coming back with the button still down starts from zero.
        m_active = false;
        m_wasActive = false;
        Clear();
        return false;
    }
    m_active = true;
    m_heldTime += dt;
    const float duration = select.m_holdTime;
    if (duration <= 0.0f)
    {
        m_progress = 0.0f;
        return false;
    }
    const float previous = m_progress;
    m_progress = std::clamp(m_heldTime / duration, 0.0f, 1.0f);
    // Comparing with the previous progress makes this fire once: with a hold time of 0.5 and dt
    // 0.2 the progress runs 0.4, 0.8, 1, and only the third update returns true.
    m_completed = previous < 1.0f && m_progress >= 1.0f;
    return m_completed;
}

KyMenuHoldReading KyMenuPointerHold::Reader(void* self, KyMenuGamePad* pad)
{
    const KyMenuPointerHold* hold = static_cast<const KyMenuPointerHold*>(self);
    // Other pads read as not held. The target is a raw pointer, so the hold has to outlive any
    // reader made from it.
    if (hold == nullptr || pad != hold->m_pad)
        return {};
    return {hold->m_active, hold->m_progress};
}
