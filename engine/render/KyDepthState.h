#pragma once

#include <cstdint>

#include "engine/render/KyRenderStateValues.h"

// A registered depth state: test and write switches and the compare function.
struct KyDepthState
{
    uint8_t m_testEnable = 0;
    uint8_t m_writeEnable = 0;
    uint32_t m_compareFunction = kCompareAlways;
};
