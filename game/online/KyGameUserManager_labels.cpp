// The label a player gives a profile is outside text on every other machine:
// it runs through the platform's text filter before it is shown, and names
// shown for users use only the validated label.
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/IKyUserLabelValidation.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/session/IKyNetPlayer.h"

// Both pointers are stored as given and may be null: without a validator no request goes out, and
// without profiles no label is found, so the request fails.
void KyGameUserManager::SetUserLabelServices(IKyStringValidator* validator, IKyUserLabelProfiles* profiles)
{
    m_stringValidator = validator;
    m_labelProfiles = profiles;
}

bool KyGameUserManager::RequestValidateUserLabel(KyGameUser* user)
{
    static const char* const kFunction = "KyGameUserManager::RequestValidateUserLabel";
    if (user == nullptr || m_stringValidator == nullptr)
        return false;
    // The index, not the user pointer, identifies the user in the reply, so it is looked up and
    // checked before anything is sent.
    const int32_t index = GetGameUserIndexIncludingOnHold(user);
    if (index < 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid game user index");
        return false;
    }
    const IKyNetPlayer* player = user->GetNetworkPlayer();
    if (player == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid kynet player");
        return false;
    }
    if (player->GetOnlineId() == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid online id");
        return false;
    }
    const char* label = m_labelProfiles != nullptr ? m_labelProfiles->GetUserLabel(user) : nullptr;
    if (label == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid profile");
        return false;
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Requesting validated user label for string '%s'", label);
    // A result above 0 counts as a request under way. This manager travels as the callback's
    // object and the index as its context, so the callback holds no pointer to a user that may be
    // gone by then.
    return m_stringValidator->Request(0, player->GetOnlineId(), label, &KyGameUserManager::OnValidateUserLabel, this,
                                      index) > 0;
}

void KyGameUserManager::OnValidateUserLabel(void* self, int32_t, bool failed, const char* text, int64_t context)
{
    auto* manager = static_cast<KyGameUserManager*>(self);
    // A null text becomes an empty string, because the log, the profile and the message below all
    // take it as text.
    text = text != nullptr ? text : "";
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserManager::OnValidateUserLabel",
          "Received validated user label '%s'", text);
    const int32_t index = int32_t(context);
    // A failed check ends here: a label validated earlier stays in the profile and no message is
    // sent.
    if (index < 0 || failed)
        return;
    KyGameUser* user = manager->GetGameUser(index);
    const char* label = user != nullptr && manager->m_labelProfiles != nullptr
                            ? manager->m_labelProfiles->GetUserLabel(user)
                            : nullptr;
    // The hash is taken of the player's own label as the profile holds it now, not of the filtered
    // text stored beside it.
    if (label != nullptr)
        manager->m_labelProfiles->SetValidatedUserLabel(user, text, KyHash::Compute(label));
    // The profile manager hears of it even when the user or profile is gone.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash("ValidateUserLabel"));
        message.SetArgument(index);
        message.SetResult(text);
        entities->SendMsgToSubscribers(message);
    }
}
