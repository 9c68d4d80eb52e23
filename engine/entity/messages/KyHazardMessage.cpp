/*
 * Announces clear zones and new hazards to the subscribers of those messages, and addresses single
 * entities to configure a hazard or to read and set ground search. The announcements need no
 * target and are dropped while no entity manager exists, whereas the ground-search senders create
 * one. Records go out as pointers to local or caller storage, so receivers must copy what they
 * keep beyond the call.
 */
#include "engine/entity/messages/KyHazardMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyGroundSearchMessage.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgPlaceClearZone = KyHash::Compute("Hazard.PlaceClearZone");
constexpr uint32_t kMsgRegisterHazard = KyHash::Compute("Hazard.RegisterHazard");
constexpr uint32_t kMsgConfigureHazard = KyHash::Compute("Hazard.ConfigureHazard");
constexpr uint32_t kMsgQueryGroundSearch = KyHash::Compute("QueryGroundSearch");
constexpr uint32_t kMsgRequestGroundSearch = KyHash::Compute("RequestGroundSearch");

// Serves both placing and removing: a null zone means removal, so a subscriber has to test the
// pointer before reading it. The id sits in the result slot and is there in both cases.
void SendZone(uint32_t zoneId, const tHazardClearZone* zone)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgPlaceClearZone);
    message.SetArgument(zone);
    message.SetResult(zoneId);
    manager->SendMsgToSubscribers(message);
}
}  // namespace

namespace KyHazardMessage
{
void PlaceClearZone(uint32_t zoneId, const Math::KyVector2& position, const Math::KyVector2& size, bool flag)
{
    const tHazardClearZone zone{position, {size.x, size.y}, flag, tHazardClearZone::kShapeRectangle};
    // A rectangle of 4 by 0 is not sent at all, so it does not remove or change a zone placed
    // earlier under the same id.
    if (zone.IsValid())
        SendZone(zoneId, &zone);
}

void PlaceClearZone(uint32_t zoneId, const Math::KyVector2& position, float radius, bool flag)
{
    // The shape decides which sizes IsValid tests. Marked as a rectangle, this zone would be
    // refused for its zero second size.
    const tHazardClearZone zone{position, {radius, 0.0f}, flag, tHazardClearZone::kShapeCircle};
    if (zone.IsValid())
        SendZone(zoneId, &zone);
}

void RemoveClearZone(uint32_t zoneId) { SendZone(zoneId, nullptr); }

void RegisterHazard(const KyEntityHandle& hazard, const tConfigureInfo& info)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgRegisterHazard);
    message.SetArgument(&info);
    // The hazard's handle travels in the result slot, since the argument already points to the
    // caller's record.
    message.SetResult(hazard);
    manager->SendMsgToSubscribers(message);
}

void ConfigureHazard(const KyEntityHandle& target, float rotation, int32_t groupIndex, int32_t variation)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return;
    const tConfigureInfo info{rotation, groupIndex, variation};
    KyEntityMessage message(kMsgConfigureHazard);
    message.SetArgument(&info);
    manager->SendMsg(target, message);
}
}  // namespace KyHazardMessage

namespace KyGroundSearchMessage
{
void Query(KyEntityHandle target, GroundSearchInfo* info)
{
    KyEntityMessage message(kMsgQueryGroundSearch);
    // The receiver fills the caller's record in place and no success is returned, so set it to
    // usable values beforehand in case nothing answers.
    message.SetArgument(info);
    KyEntityMgr::GetInstance()->SendMsg(target, message);
}

void Request(KyEntityHandle target, const GroundSearchInfo& info)
{
    KyEntityMessage message(kMsgRequestGroundSearch);
    message.SetArgument(&info);
    KyEntityMgr::GetInstance()->SendMsg(target, message);
}
}  // namespace KyGroundSearchMessage
