#include "game/actors/KyKeptComponent.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/KyTypeRecord.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// A component class with a type record of its own, placed by priority.
class KeptProbe : public KyComponentBase
{
public:
    explicit KeptProbe(int32_t priority = 0) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return "keptprobe"; }
};
KY_DEFINE_TYPE_RECORD(KeptProbe, KyComponentBase::GetStaticType())

class KeptComponentTest : public EntityFixture
{
};

// After every change to an entity's list the kept answer is the entity's own
// lookup again, also when one keeper is asked about another entity.
TEST_F(KeptComponentTest, FollowsTheEntitysLookupThroughListChanges)
{
    auto* first = new KyEntity();
    auto* second = new KyEntity();
    KeptProbe* late = nullptr;
    KeptProbe* early = nullptr;
    KyKeptComponent<KeptProbe> kept;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        KyEntity* asked;
    };
    const Step steps[] = {
        {"no probe yet", [] {}, first},
        {"a probe added", [&] { first->AddComponent(late = new KeptProbe(5)); }, first},
        {"another component added", [&] { first->AddComponent(new RecordingComponent("other", 1)); }, first},
        {"a probe placed before it", [&] { first->AddComponent(early = new KeptProbe(0)); }, first},
        {"the other entity, without a probe", [] {}, second},
        {"the first entity again", [] {}, first},
        {"the first probe removed", [&] { first->RemoveComponent(early); }, first},
        {"the last probe removed", [&] { first->RemoveComponent(late); }, first},
        {"a probe on the other entity", [&] { second->AppendComponent(new KeptProbe(0)); }, second},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        // Asked twice: the second answer comes from what was kept.
        EXPECT_EQ(kept.Get(step.asked), step.asked->GetComponent<KeptProbe>());
        EXPECT_EQ(kept.Get(step.asked), step.asked->GetComponent<KeptProbe>());
    }
    EXPECT_EQ(kept.Get(static_cast<const KyEntity*>(nullptr)), nullptr);
    first->Destroy();
    second->Destroy();
    EndFrame();
}
}  // namespace
