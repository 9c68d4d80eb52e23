/*
 * Thins out a crowd of faux aliens by sending the outermost ones away. It gathers the living ones
 * that do not flee yet, sorts them by horizontal distance from the middle of the view and sends
 * the flee message to the surplus at the front.
 */
#include "game/online/KyHealthUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/actors/KyFauxDuvevMessage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyMessageSendUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgQueryFleeMode = KyHash::Compute("FauxDuvev.QueryFleeMode");
constexpr uint32_t kMsgSetFleeMode = KyHash::Compute("FauxDuvev.SetFleeMode");

struct Candidate
{
    KyEntityHandle handle;
    float distance;
};
}  // namespace

namespace KyFauxDuvevMessage
{
void FleeFarthestFauxAliens(int32_t keepCount, const std::vector<KyEntityHandle>& aliens)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    KyBounds2D view;
    if (aliens.empty() || manager == nullptr || !KyCameraUtils::GetActiveCameraView(view))
        return;
    const float centre = (view.m_left + view.m_right) * 0.5f;

    std::vector<Candidate> staying;
    for (const KyEntityHandle& alien : aliens)
    {
        // Dead or vanished entries take up none of the places to keep.
        if (!alien.IsValid() || !KyHealthUtils::IsAlive(alien))
            continue;
        KyEntityMessage query(kMsgQueryFleeMode);
        // "Handled" is the answer of one that flees already, so repeated calls do not count it
        // again.
        if (IsHandled(manager->SendMsg(alien, query)))
            continue;
        // The query may have removed it.
        if (KyEntity* entity = alien.Get())
            staying.push_back({alien, std::fabs(entity->GetWorldPosition().x - centre)});
    }

    // Both sides are signed, so a surplus below zero does not wrap. With 5 staying and 2 to keep,
    // 3 flee; a negative keepCount counts as 0.
    const int32_t excess = static_cast<int32_t>(staying.size()) - std::max(keepCount, 0);
    if (excess <= 0)
        return;
    // Farthest first; equal distances keep the order of the given list.
    std::stable_sort(staying.begin(), staying.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance > b.distance; });
    for (int32_t i = 0; i < excess; ++i)
    {
        KyEntityMessage flee(kMsgSetFleeMode);
        flee.SetArgument(true);
        manager->SendMsg(staying[static_cast<size_t>(i)].handle, flee);
    }
}
}  // namespace KyFauxDuvevMessage
