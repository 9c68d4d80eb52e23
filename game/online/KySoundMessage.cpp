/*
 * Turns sound calls into entity messages and delivers them through one shared helper, SendFrom.
 * Larger inputs and the reply travel as pointers to locals of the sending function, which works
 * because the send finishes before that function returns. The readers at the end serve the
 * receiving side, which must copy whatever it wants to keep. Sender and receiver agree on the
 * message id and on the type behind each argument.
 */
#include "game/online/KySoundMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
// The ids are hashes of these texts, so changing a text changes the id and a receiver comparing
// against the old one no longer matches.
constexpr uint32_t kMsgRequestPlaySound = KyHash::Compute("RequestPlaySound");
constexpr uint32_t kMsgRequestStopSound = KyHash::Compute("RequestStopSound");
constexpr uint32_t kMsgIsSoundPlaying = KyHash::Compute("IsSoundPlaying");
constexpr uint32_t kMsgPlayFacePlantSound = KyHash::Compute("PlayFacePlantSound");
constexpr uint32_t kMsgPlayJumpSound = KyHash::Compute("PlayJumpSound");
constexpr uint32_t kMsgPlayLowHealthSound = KyHash::Compute("PlayLowHealthSound");
constexpr uint32_t kMsgPlayScreamSound = KyHash::Compute("PlayScreamSound");
constexpr uint32_t kMsgPlayRollSound = KyHash::Compute("PlayRollSound");
constexpr uint32_t kMsgPlaySoundTag = KyHash::Compute("PlaySoundTag");

// Without a prepared message, one holding just the id is sent. With one, the id parameter plays no
// part in the delivery, so callers give the same constant to the message and to this call.
int32_t SendFrom(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target,
                 KyEntityMessage* prepared = nullptr)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return kMsgResultNotHandled;
    KyEntityMessage plain(id);
    KyEntityMessage& message = prepared != nullptr ? *prepared : plain;
    MarkOwn(message, sender, target);
    return manager->SendMsg(target, message);
}
}  // namespace

namespace KySoundMessage
{
void RequestPlaySound(KySoundPlayHandle& playHandle, const KyEntityHandle& sender, const KyEntityHandle& target,
                      const char* name, bool fromLibrary, bool playOption, bool tracked)
{
    // Cleared first, so each early return and an unhandled request leave the caller with an empty
    // handle rather than an earlier sound's.
    playHandle = KySoundPlayHandle();
    if (name == nullptr || name[0] == '\0')
        return;
    tSoundInfo info;
    info.name = name;
    info.fromLibrary = fromLibrary ? 1 : 0;
    info.playOption = playOption ? 1 : 0;
    info.tracked = tracked ? 1 : 0;
    // The receiver writes into this local, and the caller's handle changes only when the message
    // counts as handled.
    KySoundPlayHandle answer;
    KyEntityMessage message(kMsgRequestPlaySound);
    message.SetArgument(static_cast<const tSoundInfo*>(&info));
    message.SetResult(&answer);
    if (IsHandled(SendFrom(kMsgRequestPlaySound, sender, target, &message)))
        playHandle = answer;
}

void RequestStopSound(const KyEntityHandle& sender, const KyEntityHandle& target, const KySoundPlayHandle& playHandle)
{
    if (playHandle.IsEmpty())
        return;
    KyEntityMessage message(kMsgRequestStopSound);
    message.SetArgument(&playHandle);
    SendFrom(kMsgRequestStopSound, sender, target, &message);
}

bool IsSoundPlaying(const KyEntityHandle& sender, const KyEntityHandle& target, const KySoundPlayHandle& playHandle)
{
    if (playHandle.IsEmpty())
        return false;
    KyEntityMessage message(kMsgIsSoundPlaying);
    message.SetArgument(&playHandle);
    // The answer is the handled state itself: no result slot is set, so a receiver says yes by
    // handling the message.
    return IsHandled(SendFrom(kMsgIsSoundPlaying, sender, target, &message));
}

void PlayFacePlantSound(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendFrom(kMsgPlayFacePlantSound, sender, target);
}
void PlayJumpSound(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendFrom(kMsgPlayJumpSound, sender, target);
}
void PlayLowHealthSound(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendFrom(kMsgPlayLowHealthSound, sender, target);
}
void PlayScreamSound(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendFrom(kMsgPlayScreamSound, sender, target);
}

void PlayRollSound(const KyEntityHandle& sender, const KyEntityHandle& target, bool alternate)
{
    KyEntityMessage message(kMsgPlayRollSound);
    message.SetArgument(alternate);
    SendFrom(kMsgPlayRollSound, sender, target, &message);
}

void PlaySoundTag(const KyEntityHandle& sender, const KyEntityHandle& target, uint32_t tag, bool play)
{
    KyEntityMessage message(kMsgPlaySoundTag);
    message.SetArgument(static_cast<unsigned int>(tag));
    // Here the result slot carries an input, as the argument slot already holds the tag; nothing
    // is read back after the send.
    message.SetResult(play);
    SendFrom(kMsgPlaySoundTag, sender, target, &message);
}

void SetPlayHandleResult(const KySoundPlayHandle& playHandle, KyEntityMessage& message)
{
    // Null when the message has no place for a reply; the handle is then dropped.
    if (KySoundPlayHandle* out = message.GetResult<KySoundPlayHandle*>())
        *out = playHandle;
}

KySoundPlayHandle GetPlayHandle(const KyEntityMessage& message)
{
    const KySoundPlayHandle* handle = message.GetPointerArgument<KySoundPlayHandle>();
    return handle != nullptr ? *handle : KySoundPlayHandle();
}

// Points into the sender's stack record, so it must not be kept after the handler returns.
const tSoundInfo* GetSoundInfo(const KyEntityMessage& message) { return message.GetPointerArgument<tSoundInfo>(); }
}  // namespace KySoundMessage
