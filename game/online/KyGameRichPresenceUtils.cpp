/*
 * Passes rich presence calls on to the manager that the game flow object holds. The lookup is
 * repeated on each call, so no pointer is kept that could outlive the game or its manager. A
 * setter called while the lookup gives null drops its value; nothing is stored for a manager that
 * appears later.
 */
#include "game/online/KyGameRichPresenceUtils.h"

#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameRichPresenceManager.h"

#include <cstring>

namespace KyGameRichPresenceUtilsLocal
{
KyGameRichPresenceManager* Manager()
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr ? game->GetRichPresenceManager() : nullptr;
}
}  // namespace KyGameRichPresenceUtilsLocal

namespace KyGameRichPresenceUtils
{
bool GetSituation(int32_t& situation, const char*& name)
{
    // Both outputs are set before the lookup, so a caller that ignores a false result still reads
    // defined values and a non-null name.
    situation = KyGameRichPresenceManager::kSituationNone;
    name = "";
    KyGameRichPresenceManager* manager = KyGameRichPresenceUtilsLocal::Manager();
    if (manager == nullptr)
        return false;
    situation = manager->GetSituation();
    name = manager->GetName();
    return true;
}

void SetSituation(int32_t situation, const char* name)
{
    if (KyGameRichPresenceManager* manager = KyGameRichPresenceUtilsLocal::Manager())
        manager->SetSituation(situation, name);
}

void SetBonusLevel(bool bonus)
{
    if (KyGameRichPresenceManager* manager = KyGameRichPresenceUtilsLocal::Manager())
        manager->SetBonusLevel(bonus);
}

void SetVideo(bool video)
{
    if (KyGameRichPresenceManager* manager = KyGameRichPresenceUtilsLocal::Manager())
        manager->SetVideo(video);
}

void SetSituationForScreen(const char* screenName)
{
    int32_t situation = KyGameRichPresenceManager::kSituationUnknown;
    // The match is exact and case-sensitive. The null test comes first because strcmp may not be
    // given null; a null name stays kSituationUnknown.
    if (screenName != nullptr && std::strcmp(screenName, "NodeMapMenu") == 0)
        situation = KyGameRichPresenceManager::kSituationNodeMap;
    else if (screenName != nullptr && std::strcmp(screenName, "PlayerSetupMenu") == 0)
        situation = KyGameRichPresenceManager::kSituationPlayerSetup;
    SetSituation(situation, "");
}
}  // namespace KyGameRichPresenceUtils
