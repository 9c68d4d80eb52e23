#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"

// The mouse device. Placeholder: only its cursor mode; no software cursor yet.
class KyMouseInputDevice : public KySingleton<KyMouseInputDevice>
{
public:
    uint32_t GetCursorMode() const { return m_cursorMode; }
    void SetCursorMode(uint32_t mode) { m_cursorMode = mode; }
    void ReleaseCursorClip() {}

private:
    uint32_t m_cursorMode = 0;
};
