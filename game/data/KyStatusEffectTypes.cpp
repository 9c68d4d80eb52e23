/*
 * Looks up classified texts by hash, gives new damage and lightning rod data their default gore
 * flags, and scales damage amounts.
 */
#include "game/data/KyStatusEffectTypes.h"

#include "engine/core/KyHash.h"

const KyStringFixed<64>& KyClassifiedString::Get(const char* classification) const
{
    auto it = overrides.find(KyHash::Compute(classification));
    return it != overrides.end() ? it->second : defaultText;
}

KyStatusEffectDamage::KyStatusEffectDamage() : goreFlags(KyGoreDefaults::Get().m_statusDamage) {}

void KyStatusEffectDamage::Scale(float factor)
{
    // A factor of 0.5 turns 10 to 20 into 5 to 10.
    min *= factor;
    max *= factor;
    curHealthPct *= factor;
    maxHealthPct *= factor;
}

KyLightningRodData::KyLightningRodData() : goreFlags(KyGoreDefaults::Get().m_statusDamage) {}
