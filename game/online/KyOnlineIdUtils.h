#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "engine/core/KyStringFixed.h"

// A player's 64-bit online id: bits 0-31 the account, 32-51 the instance,
// 52-55 the account type, 56-63 the universe.
typedef uint64_t KyOnlineId;

// The small id record a session player keeps.
struct KyNetPlayerId
{
    KyNetPlayerId() = default;

    // The id (0 for null) and index; the record becomes valid.
    void Set(const KyOnlineId* id, int32_t index);

    KyOnlineId m_onlineId = 0;
    int32_t m_index = -1;
    bool m_valid = false;
};

namespace KyOnlineIdUtils
{
// False when either is null.
bool AreEqual(const KyOnlineId* a, const KyOnlineId* b);
bool ListContains(const std::list<KyOnlineId>& ids, const KyOnlineId* id);
// Decimal text.
KyStringFixed<64> ToString(const KyOnlineId* id);
// Decimal text of an id that follows the account rules (type 1-10, universe
// 1-4; individuals need an account and instance 1, clans an account and
// instance 0, game servers an account); empty otherwise.
KyStringFixed<64> ToStringIfValid(const KyOnlineId* id);
bool IsValid(KyOnlineId id);
// Leading decimal digits of text; 0 without any.
uint64_t ParseU64(const char* text);
// The whole of text as an unsigned decimal: digits only, refused when empty
// or when it overflows 64 bits.
bool ParseStrictU64(const std::string& text, uint64_t& out);
KyOnlineId FromString(const char* text);
}  // namespace KyOnlineIdUtils
