/*
 * Forwards presence reads and writes to the game manager's rich presence manager, which a shared
 * helper looks up afresh on each call, so no pointer is kept here.
 */
#include "game/flow/KyRichPresenceUtils.h"

#include "game/flow/KyGameManager.h"
#include "game/online/KyGameRichPresenceManager.h"

namespace
{
KyGameRichPresenceManager* RichPresence()
{
    KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr ? game->GetRichPresenceManager() : nullptr;
}
}  // namespace

namespace KyRichPresenceUtils
{
bool GetPresence(int32_t& kind, const char*& text)
{
    const KyGameRichPresenceManager* presence = RichPresence();
    // Returning here leaves kind and text as the caller had them, so check the result before
    // reading either.
    if (presence == nullptr)
        return false;
    kind = presence->GetSituation();
    text = presence->GetName();
    return true;
}

bool SetPresence(int32_t kind, const char* text)
{
    KyGameRichPresenceManager* presence = RichPresence();
    // False means either no manager or that SetSituation itself answered false.
    return presence != nullptr && presence->SetSituation(kind, text);
}

void SetLevelTypeFlag(bool bonusLevel)
{
    if (KyGameRichPresenceManager* presence = RichPresence())
        presence->SetBonusLevel(bonusLevel);
}

void SetWatchingVideo(bool watching)
{
    if (KyGameRichPresenceManager* presence = RichPresence())
        presence->SetVideo(watching);
}
}  // namespace KyRichPresenceUtils
