#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

class IKyNetPlayer;

// A chat line waiting for its validation or its display, oldest first in the
// chat's list. The validator's answer replaces the text (the platform's
// filter may mask words).
struct KyTextChatLine
{
    static constexpr int32_t kStatusWaiting = -1;

    uint32_t m_request = 0;  // validation request; 0 when none was made
    int32_t m_status = kStatusWaiting;  // else 0 show, 1 or 2 drop
    IKyNetPlayer* m_sender = nullptr;
    KyStringFixed<64> m_prefix;  // between the name and the colon; the chat leaves it empty
    KyStringFixed<64> m_text;
};
