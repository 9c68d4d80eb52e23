#pragma once

#include "engine/core/KyStringFixed.h"

class KyEntityHandle;

// One buff of the game's buff library, found by its exact name. Placeholder:
// applying a buff does nothing yet; the buff effects come with the combat
// components.
class KyBuffTemplate
{
public:
    explicit KyBuffTemplate(const char* name = "") : m_name(name) {}
    virtual ~KyBuffTemplate() = default;

    const KyStringFixed<64>& GetName() const { return m_name; }
    // Applies the buff to the entity; the second application is the one a
    // companion of the buffed character receives.
    virtual void ApplyBuff(const KyEntityHandle& target, bool secondApplication) const
    {
        (void)target;
        (void)secondApplication;
    }

private:
    KyStringFixed<64> m_name;
};
