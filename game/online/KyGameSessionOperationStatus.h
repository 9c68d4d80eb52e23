#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// What a session operation machine reports for its owner's display.
struct KyGameSessionOperationStatus
{
    KyStringFixed<64> m_text;       // localised status text, may be empty
    KyStringFixed<64> m_iconLabel;  // "connected", "disconnected" or "hosting"
    bool m_valid = false;           // false leaves the owner's display unchanged
};

// Why a join failed (the argument of the join machines' join-failed events).
enum KyGameSessionJoinError : int32_t
{
    kJoinErrorUnspecified = 0,
    kJoinErrorFailed = 1,
    kJoinErrorTimedOut = 2,
    kJoinErrorNetwork = 3,
    kJoinErrorVersionMismatch = 8,
    // 9 is the online popup's own code of a full session.
    kJoinErrorRefusedOnDeck = 10, // the host's group is on the mothership deck
};
