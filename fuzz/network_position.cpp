// A peer's network position record, read into a remote copy in a level 100
// units wide and 20 high: the reader takes the record or refuses it whole,
// and a position it takes lies inside the level with its margins (wrapped
// into the ring of chunks).
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "game/online/KyCurrentLevelRange.h"

namespace
{
struct Level
{
    const KyLevelRange range{0.0f, 100.0f, 100.0f, -10.0f, 10.0f};  // left, right, width, top, bottom
    KyEntity* copy = nullptr;
    KyNetworkPositionComponent* position = nullptr;

    Level()
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(0);
        KyEntityMgr::GetInstance()->InitializeEntityTable(16);
        KyLevelUtils::SetCurrentLevelRange(&range);
        tinyxml2::XMLDocument document;
        document.Parse("<networkposition serial='3'><correctionspeed>4</correctionspeed>"
                       "<usesynchindex>true</usesynchindex></networkposition>");
        copy = new KyEntity();
        position = new KyNetworkPositionComponent();
        position->ReadXml(document.RootElement());
        position->SetSerial(3);
        position->SetSyncVerticalVelocity(true);
        copy->AddComponent(position);
        copy->SetAuthorityState(kEntityAuthorityRemote);
        copy->InitializeComponents();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Level level;
    KyMemoryInputStream stream(data, uint32_t(size));
    if (!level.position->FromSnapshot(stream))
        return 0;
    const Math::KyVector2 target = level.position->GetTarget();
    const KyLevelRange& range = level.range;
    const float height = range.m_bottom - range.m_top;
    if (!(target.x >= range.m_left && target.x <= range.m_right) ||
        !(target.y >= range.m_top - height && target.y <= range.m_bottom + height))
        std::abort();
    return 0;
}
