#include "engine/physics/KyCollisionVolume.h"

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgQueryCollisionVolume = KyHash::Compute("QueryCollisionVolume");
const char* const kKindNames[kCollisionVolumeKindCount] = {"physical", "hit", "attack", "trigger"};
}  // namespace

bool KyCollisionVolume::ShouldDisableContact(KyCollisionVolume*, int32_t) { return false; }

void KyCollisionVolume::OnContact(KyCollisionVolume*, int32_t, KyCollisionContactRecord&,
                                  const KyCollisionStepMotion&)
{
}

int32_t KyCollisionVolume::SerializeStringToKind(const char* text)
{
    if (text != nullptr)
    {
        for (int32_t i = 0; i < kCollisionVolumeKindCount; ++i)
        {
            if (std::strcmp(text, kKindNames[i]) == 0)
                return i;
        }
    }
    return kCollisionVolumeKindCount;
}

const char* KyCollisionVolume::KindToString(int32_t kind)
{
    return (kind >= 0 && kind < kCollisionVolumeKindCount) ? kKindNames[kind] : nullptr;
}

KyCollisionVolume* KyCollisionVolumeId::Resolve() const
{
    if (m_owner.GetIndex() == 0 || m_volumeIndex == 0)
        return nullptr;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || m_owner.Get() == nullptr)
        return nullptr;
    KyEntityMessage message(kMsgQueryCollisionVolume);
    message.SetArgument(*this);
    if (manager->SendMsg(m_owner, message) != kMsgResultHandled)
        return nullptr;
    return message.GetResult<KyCollisionVolume*>();
}
