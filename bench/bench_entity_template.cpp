// Every spawned enemy, pickup and projectile is populated from its template:
// one clone per component, the name entered in the search map, then released.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityTemplate.h"
#include "game/flow/KyGameComponentUtils.h"

namespace
{
// Times filling a new entity from an already loaded XML template of eight components and disposing
// of it again. The log mask, entity table, component types and template are set up before the
// loop, so the timing covers only the create, populate, destroy and release cycle.
const char kGrunt[] =
    "<template><entity name='Grunt'>"
    "<collision serial='1'><shape type='circle' extentx='12'/></collision>"
    "<health serial='2' max='100'/>"
    "<armory serial='3'/>"
    "<fbiai serial='4'/>"
    "<fbistatemachine serial='5'/>"
    "<graphic serial='6' clip='grunt'/>"
    "<statuseffectcontainer serial='7'/>"
    "<despawnwhenoffscreen serial='8'/>"
    "</entity></template>";

void BM_EntityTemplatePopulate(benchmark::State& state)
{
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(0);
    KyEntityMgr* mgr = KyEntityMgr::GetInstance();
    mgr->InitializeEntityTable(4096);
    KyGameComponentUtils::RegisterComponentTypes();
    KyEntityTemplate entityTemplate("enemies/grunt");
    entityTemplate.CopyData(kGrunt, std::strlen(kGrunt));

    for (auto _ : state)
    {
        KyEntity* entity = new KyEntity();
        benchmark::DoNotOptimize(entityTemplate.PopulateEntity(entity));
        entity->Destroy();
        // Releasing inside the loop keeps destroyed entities from piling up in the 4096-entry
        // table, however many iterations the library chooses to run.
        mgr->ReleasePendingEntities();
    }
    // One entity per iteration, so the item rate reads as entities per second.
    state.SetItemsProcessed(state.iterations());

    KyGameComponentUtils::UnregisterComponentTypes();
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_EntityTemplatePopulate);
} // namespace
