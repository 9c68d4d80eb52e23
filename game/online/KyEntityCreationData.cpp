/*
 * Gives creation records their starting states: the constructor chooses the payload type that
 * matches the method, and the two Reset bodies restore the defaults, then set the few values that
 * differ.
 */
#include "game/online/KyEntityCreationData.h"

void KyPlayerCharacterCreationData::Reset()
{
    *this = KyPlayerCharacterCreationData();
    playerIndex = -1;
    entryAnimation = 5;
}

void KyEnemyCharacterCreationData::Reset()
{
    *this = KyEnemyCharacterCreationData();
    vehicleNetworkId = -1;
    spawnValue2 = 5;
}

KyEntityCreationData::KyEntityCreationData(uint32_t method) : m_method(method)
{
    switch (method)
    {
    case kCreationPlayerCharacter:
        m_payload = KyPlayerCharacterCreationData();
        break;
    case kCreationEnemyCharacter:
        m_payload = KyEnemyCharacterCreationData();
        break;
    case kCreationGlobalEntity:
        m_payload = uint32_t(0);
        break;
    case kCreationGenericEntity:
        m_payload = KyGenericEntityCreationData();
        break;
    // An unlisted method keeps the monostate, so the typed getters all return null.
    default:
        break;
    }
}
