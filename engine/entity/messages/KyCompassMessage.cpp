/*
 * Carries objective compass updates to subscribers and extraction progress to a single character.
 * Compass calls are broadcast without a target, while extraction calls check a target handle first
 * and drop the message if it fails. Payloads travel as pointers to locals or to the caller's data,
 * so receivers must copy what they keep. The extraction readers accept a message without data and
 * fall back to neutral values.
 */
#include "engine/entity/messages/KyCompassMessage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgUpdateCompass = KyHash::Compute("UpdateCompass");
constexpr uint32_t kMsgUpdateCompassVector = KyHash::Compute("UpdateCompassVector");
constexpr uint32_t kMsgShowFullScreenCompass = KyHash::Compute("ShowObjectiveFullScreenCompass");
constexpr uint32_t kMsgHideFullScreenCompass = KyHash::Compute("HideObjectiveFullScreenCompass");
constexpr uint32_t kMsgQueryFullScreenCompassVisible = KyHash::Compute("QueryObjectiveFullScreenCompassVisible");
constexpr uint32_t kMsgExtract = KyHash::Compute("Extract");
constexpr uint32_t kMsgInformInExtractBeam = KyHash::Compute("InformInExtractBeam");
constexpr uint32_t kMsgInformExitedExtractBeam = KyHash::Compute("InformExitedExtractBeam");

void Broadcast(uint32_t id)
{
    KyEntityMessage message(id);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

// Asks for a pointer to non-const because InformInExtractBeam stores the address of a non-const
// local; the two types should change together.
const KyExtractMessageDefs::ExtractData* ExtractOf(const KyEntityMessage& message)
{
    return message.GetArgument<KyExtractMessageDefs::ExtractData*>();
}
}  // namespace

namespace KyUpdateCompassMessage
{
// Gathers the parameters in a local record and broadcasts its address. The reference and texts
// members stay plain pointers to the caller's objects, which must therefore outlive the call. The
// palette parameter is a reference to an array of exactly two, so another size does not compile.
void Broadcast(int32_t list, uint32_t entry, const void* reference, bool active, bool alternateLabels,
               int32_t visibilityMode, bool distanceMargin, const Math::KyVector3& target, const KyBounds2D& bounds,
               const Math::KyVector3& screenOffset, const uint32_t (&palette)[2], int32_t number,
               const CompassTexts* texts)
{
    UpdateCompassData data;
    data.list = list;
    data.entry = entry;
    data.reference = reference;
    data.number = number;
    data.active = active;
    data.alternateLabels = alternateLabels;
    data.distanceMargin = distanceMargin;
    data.visibilityMode = visibilityMode;
    data.target = target;
    data.bounds = bounds;
    data.screenOffset = screenOffset;
    data.palette[0] = palette[0];
    data.palette[1] = palette[1];
    data.texts = texts;
    KyEntityMessage message(kMsgUpdateCompass);
    message.SetArgument(&data);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

// Subscribers get the address of the caller's own vector, not a copy, and it is not const, so they
// are able to change its entries.
void UpdateVector(std::vector<UpdateCompassData>& entries)
{
    KyEntityMessage message(kMsgUpdateCompassVector);
    message.SetArgument(&entries);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

// The leading :: is needed: inside this namespace the plain name finds the long Broadcast above,
// which hides the one taking just an id.
void ShowFullScreenCompass() { ::Broadcast(kMsgShowFullScreenCompass); }
void HideFullScreenCompass() { ::Broadcast(kMsgHideFullScreenCompass); }

// The answer comes back through the pointer, and the send's outcome is not consulted; the initial
// false stands if no subscriber writes to it.
bool IsFullScreenCompassVisible()
{
    bool visible = false;
    KyEntityMessage message(kMsgQueryFullScreenCompassVisible);
    message.SetArgument(&visible);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return visible;
}
}  // namespace KyUpdateCompassMessage

namespace KyExtractMessageDefs
{
void Extract(const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgExtract);
    manager->SendMsg(target, message);
}

// The test for not-a-number comes before the clamp because std::clamp would return such a value
// unchanged. Otherwise 1.3 becomes 1 and -0.2 becomes 0. The braces follow the member order of
// ExtractData, with depth before autoExtract, not the parameter order.
void InformInExtractBeam(const KyEntityHandle& target, float progress, bool autoExtract, int32_t depth)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    // A progress that is not a number counts as none.
    ExtractData data{std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f), depth, autoExtract};
    KyEntityMessage message(kMsgInformInExtractBeam);
    message.SetArgument(&data);
    manager->SendMsg(target, message);
}

void InformExitedExtractBeam(const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgInformExitedExtractBeam);
    manager->SendMsg(target, message);
}

// A null pointer reads as 0 here, and likewise as depth 0 and no automatic extraction below, so
// these readers can be used on a message whose argument is null.
float GetProgress(const KyEntityMessage& message)
{
    const ExtractData* data = ExtractOf(message);
    return data != nullptr ? data->progress : 0.0f;
}
int32_t GetDepth(const KyEntityMessage& message)
{
    const ExtractData* data = ExtractOf(message);
    return data != nullptr ? data->depth : 0;
}
bool GetAutoExtract(const KyEntityMessage& message)
{
    const ExtractData* data = ExtractOf(message);
    return data != nullptr && data->autoExtract;
}
}  // namespace KyExtractMessageDefs
