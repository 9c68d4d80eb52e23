#pragma once

#include <cstdint>

// One byte of gore flag bits; bit n is the n-th gore template that the gore
// library accepted. 0 means no gore.
enum class KyGoreFlags : uint8_t
{
    kNone = 0,
};

constexpr KyGoreFlags operator|(KyGoreFlags a, KyGoreFlags b)
{
    return static_cast<KyGoreFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr KyGoreFlags operator&(KyGoreFlags a, KyGoreFlags b)
{
    return static_cast<KyGoreFlags>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
inline KyGoreFlags& operator|=(KyGoreFlags& a, KyGoreFlags b) { return a = a | b; }
constexpr uint8_t ToBits(KyGoreFlags flags) { return static_cast<uint8_t>(flags); }
constexpr KyGoreFlags GoreFlagsFromBits(uint8_t bits) { return static_cast<KyGoreFlags>(bits); }

// The gore flags that new projectile, melee and status damage definitions
// start with, as the gore file's "defaults" gives them. Process-wide: cleared
// when the gore file is read and filled by that read, before the readers that
// build such definitions run.
struct KyGoreDefaults
{
    KyGoreFlags m_projectile = KyGoreFlags::kNone;
    KyGoreFlags m_meleeAttack = KyGoreFlags::kNone;
    KyGoreFlags m_statusDamage = KyGoreFlags::kNone;

    static KyGoreDefaults& Get();
};
