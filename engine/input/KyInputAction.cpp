/*
 * Turns a level sampled once per update into presses, releases, holds and repeats, and rescales
 * stick positions. Each action compares the new level with the one it remembered, so its flags
 * describe only the latest update and must be read before the next. Reset forgets the level, so an
 * input still down counts as a new press; ClearTransitions keeps it.
 */
#include "engine/input/KyInputAction.h"

#include <cmath>

void KyInputAction::Reset()
{
    m_down = false;
    m_pressed = false;
    m_released = false;
}

void KyInputAction::Update(float, bool down)
{
    m_pressed = !m_down && down;
    m_released = m_down && !down;
    m_down = down;
}

void KyInputAction::ClearTransitions()
{
    m_pressed = false;
    m_released = false;
}

void KyInputActionHold::StartHold()
{
    // The pressing update's dt is not subtracted. With a hold time of 0.5 and dt 0.2 the remainder
    // runs 0.5, 0.3, 0.1, -0.1, completing on the fourth update.
    m_timeRemaining = m_holdTime;
    m_held = true;
    m_holdComplete = m_holdTime <= 0.0f;
}

void KyInputActionHold::Update(float dt, bool down)
{
    // A release while blocked still ends the restarted hold below.
    const bool heldBefore = m_held;
    if (m_blocked)
    {
        m_held = down;
        if (down)
        {
            // Every update with the input down restarts the hold, so it never completes.
            m_shortPress = false;
            StartHold();
            return;
        }
        m_blocked = false;
    }
    if (heldBefore)
    {
        if (down && m_timeRemaining > 0.0f)
        {
            m_timeRemaining -= dt;
            if (m_timeRemaining <= 0.0f)
                m_holdComplete = true;
            return;
        }
        if (down)
        {
            // Completion was reported by the previous update; clearing it here makes it last one
            // update.
            m_holdComplete = false;
            return;
        }
        // Time left at release means the hold never completed, which makes it a short press.
        m_shortPress = m_timeRemaining > 0.0f;
        m_held = false;
        m_holdComplete = false;
        m_timeRemaining = 0.0f;
        return;
    }
    m_shortPress = false;
    if (down)
        StartHold();
}

void KyInputActionHold::Reset()
{
    m_held = false;
    m_shortPress = false;
    m_holdComplete = false;
    m_timeRemaining = 0.0f;
}

void KyInputActionHold::ClearTransitions()
{
    m_shortPress = false;
    m_holdComplete = false;
    m_timeRemaining = 0.0f;
}

float KyInputActionHold::GetHoldProgress() const
{
    if (!m_held || m_holdTime <= 0.0f)
        return 0.0f;
    const float elapsed = m_holdTime - m_timeRemaining;
    if (elapsed < 0.0f)
        return 0.0f;
    return elapsed < 1.0f ? elapsed : 1.0f;
}

void KyInputActionRepeat::SetRepeatTimes(float initialDelay, float repeatInterval)
{
    m_initialDelay = initialDelay > 0.0f ? initialDelay : 0.0f;
    // Without a positive interval, repeats follow at the initial delay.
    m_repeatInterval = repeatInterval > 0.0f ? repeatInterval : m_initialDelay;
}

void KyInputActionRepeat::Update(float dt, bool down)
{
    m_fired = !m_held && down;
    m_held = down;
    // A zero delay turns repeating off, leaving only the press.
    if (m_initialDelay <= 0.0f)
        return;
    m_repeated = false;
    if (!down)
    {
        m_repeating = false;
        m_countdown = m_initialDelay;
        return;
    }
    if (m_fired)
    {
        m_countdown = m_repeating ? m_repeatInterval : m_initialDelay;
        return;
    }
    m_countdown -= dt;
    if (m_countdown <= 0.0f)
    {
        m_repeated = true;
        m_repeating = true;
        // Restarts from the full interval, dropping any overshoot, so a long dt gives one repeat,
        // not several.
        m_countdown = m_repeatInterval;
    }
}

void KyInputActionRepeat::Reset()
{
    m_held = false;
    m_fired = false;
    m_repeated = false;
    m_repeating = false;
    m_countdown = m_initialDelay;
}

void KyInputActionRepeat::ClearTransitions()
{
    m_fired = false;
    m_repeated = false;
}

void KyAnalogStick::Update(float, float x, float y)
{
    const float sum = x * x + y * y;
    const float r = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    // For a non-negative dead zone this also catches r = 0, which would divide by zero below.
    if (r <= m_deadZone)
    {
        m_x = 0.0f;
        m_y = 0.0f;
        return;
    }
    // With dead zone 0.25 and input (0.625, 0), k is 0.375 / 0.75 / 0.625 = 0.8 and x reads 0.5.
    // The dead zone must stay below 1.
    const float k = (r - m_deadZone) / (1.0f - m_deadZone) / r;
    auto clamp = [](float v) { return v < -1.0f ? -1.0f : (v < 1.0f ? v : 1.0f); };
    m_x = clamp(k * x);
    m_y = clamp(k * y);
}
