/*
 * Converts 64-bit online ids to decimal text and back, compares them, checks their packed parts
 * and fills a session player's id record. Calls that take a pointer accept null: comparisons
 * answer false, and text comes out as 0 or empty. No state is kept here, so the calls need no
 * order.
 */
#include "game/online/KyOnlineIdUtils.h"

#include <cinttypes>

void KyNetPlayerId::Set(const KyOnlineId* id, int32_t index)
{
    m_onlineId = id ? *id : 0;
    m_index = index;
    // Says only that Set ran: a null id also gives a valid record, holding id 0.
    m_valid = true;
}

namespace KyOnlineIdUtils
{
bool AreEqual(const KyOnlineId* a, const KyOnlineId* b) { return a != nullptr && b != nullptr && *a == *b; }

bool ListContains(const std::list<KyOnlineId>& ids, const KyOnlineId* id)
{
    if (id == nullptr)
        return false;
    for (const KyOnlineId& entry : ids)
    {
        if (entry == *id)
            return true;
    }
    return false;
}

KyStringFixed<64> ToString(const KyOnlineId* id)
{
    KyStringFixed<64> text;
    text.Format("%" PRIu64, id ? uint64_t(*id) : uint64_t(0));
    return text;
}

bool IsValid(KyOnlineId id)
{
    // For example 0x0110000100000005 has high 0x01100001: universe 1, type 1, instance 1, with
    // account 5, a valid individual.
    const uint32_t high = uint32_t(id >> 32);
    const uint32_t low = uint32_t(id);
    const uint32_t type = (high >> 20) & 0xF;
    const uint32_t universe = high >> 24;
    const uint32_t instance = high & 0xFFFFF;
    if (type < 1 || type > 10 || universe < 1 || universe > 4)
        return false;
    switch (type)
    {
    case 1:  // individual
        return low != 0 && instance == 1;
    case 7:  // clan
        return low != 0 && instance == 0;
    case 3:  // game server
        return low != 0;
    default:
        return true;
    }
}

KyStringFixed<64> ToStringIfValid(const KyOnlineId* id)
{
    if (id == nullptr || !IsValid(*id))
        return KyStringFixed<64>();
    return ToString(id);
}

uint64_t ParseU64(const char* text)
{
    uint64_t value = 0;
    if (text == nullptr)
        return 0;
    for (const char* at = text; *at >= '0' && *at <= '9'; ++at)
        value = value * 10 + uint64_t(*at - '0');
    return value;
}

bool ParseStrictU64(const std::string& text, uint64_t& out)
{
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, since the product could wrap: 1844674407370955161 may still
        // take a 5, which gives UINT64_MAX, but not a 6.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

KyOnlineId FromString(const char* text) { return ParseU64(text); }
}  // namespace KyOnlineIdUtils
