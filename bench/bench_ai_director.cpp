// The AI director's per-frame coordination of walking enemies beside a plain
// reference: the same slowing rule over a flat array without messages or
// entity look-ups. The director's "PostTick" with its spawn rules, beside the
// same work summing the enemies' slots afresh at every ask. (The enemies' landing prediction is measured with the
// physics queries, bench_physics.cpp.) And the settling enemies' requests to
// spread out from each other's spots, among six categories, beside a plain
// reference: the same walk over flat records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/online/KyGameServices.h"
#include "engine/input/KyGameUserBase.h"

namespace
{
// The ids are compile-time constants, so no hashing of these names falls into a timed loop.
constexpr uint32_t kMsgNotifyOfAiMoving = KyHash::Compute("NotifyOfAiMoving");
constexpr uint32_t kMsgIsWalking = KyHash::Compute("IsWalking");

// Answers "IsWalking" as a walking enemy does.
class WalkingAnswer : public KyComponentBase
{
public:
    WalkingAnswer() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchwalking"; }
    // The return code is itself the answer: "handled" means the enemy walks, and no argument is
    // filled in.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        return message.GetId() == kMsgIsWalking ? kMsgResultHandled : KyComponentBase::HandleMessage(message);
    }
};

// n walking enemies of one category in a column 0.5 apart, all moving right.
struct WalkersFixture
{
    // The category must be in the settings before the director gets them, and the component is
    // added to its entity before PostInitialize. The enemies are registered last, each under the
    // hash of the category name set above. The largest run makes 65 entities, 64 enemies and the
    // director's own, well within the table.
    explicit WalkersFixture(int n)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        KyAiEnemyCategory grunt;
        grunt.name = "grunt";
        settings.categories = {grunt};
        utility = new KyEntity();
        director = new KyAiDirectorComponent();
        director->SetSettings(&settings);
        utility->AddComponent(director);
        director->PostInitialize();
        for (int i = 0; i < n; ++i)
        {
            auto* enemy = new KyEntity();
            enemy->SetPosition(0.5f * float(i), 0.0f);
            enemy->AddComponent(new WalkingAnswer());
            handles.push_back(enemy->GetHandle());
            director->RegisterActiveEnemy(KyHash::Compute("grunt"), enemy->GetHandle());
        }
    }
    // The body runs before the members are destroyed, so the settings the director points to still
    // exist while the entities go.
    ~WalkersFixture() { KyEntityMgr::DestroyInstance(); }

    KyAiDirectorSettings settings;
    KyEntity* utility = nullptr;
    KyAiDirectorComponent* director = nullptr;
    std::vector<KyEntityHandle> handles;
};

// The same rule over plain records.
struct PlainWalker
{
    float x;
    float speed;
    uint32_t category;
    bool walking;
};

// Speeds are updated in place and carried from one iteration to the next. In the first pass each
// walker sees only standing walkers ahead and takes its wanted speed: 4.0, 3.995, 3.99 and so on.
// In the second, walker 0 wants 4.0, finds walker 1 ahead at 3.995 and drops to 0.65 * 3.995 =
// 2.597.
void BM_PlainSlowingRule(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<PlainWalker> walkers;
    for (int i = 0; i < n; ++i)
        walkers.push_back({0.5f * float(i), 0.0f, 1u, true});
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (PlainWalker& self : walkers)
        {
            // The wanted speed falls by 0.005 from one walker to the next on the right, so a
            // walker always wants more than the one ahead and the slowing branch is taken. The
            // messages in BM_NotifyOfAiMoving use the same formula, and the two must stay equal
            // for the ratio to mean anything.
            float v = 4.0f - 0.01f * self.x;
            for (const PlainWalker& other : walkers)
            {
                if (&other == &self || other.category != self.category || other.speed == 0.0f || !other.walking)
                    continue;
                const float dx = other.x - self.x;
                // Distances are compared squared. With a spacing of 0.5 the neighbour two places
                // away gives exactly 1.0 and still counts, while the third, at 1.5, gives 2.25 and
                // is passed over.
                if (other.speed < 0.0f || dx * dx > 1.0f)
                    continue;
                // Only walkers ahead slow this one. The lowered speed is what the next candidates
                // are compared with, so a second walker ahead slows it again only if it is slower
                // still.
                if (dx > 0.0f && v >= other.speed)
                    v = 0.65f * other.speed;
            }
            self.speed = v;
        }
        benchmark::ClobberMemory();
    }
    // The count is part of the key, so each size is compared with its own reference. The key must
    // match the one in BM_NotifyOfAiMoving; if it is not found, no ratio is reported.
    KyBenchRatio::RecordReference("walkers" + std::to_string(n), state, clock);
}
BENCHMARK(BM_PlainSlowingRule)->Arg(16)->Arg(32)->Arg(64);

void BM_NotifyOfAiMoving(benchmark::State& state)
{
    const int n = int(state.range(0));
    WalkersFixture fixture(n);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyEntityHandle& handle : fixture.handles)
        {
            // A new message is built for each enemy inside the timed loop, so its construction
            // belongs to the measured cost.
            KyEntityMessage moving(kMsgNotifyOfAiMoving);
            moving.SetArgument(4.0f - 0.01f * handle.Get()->GetPosition().x);
            // The result slot is used as an input here: it carries a pointer to the asking enemy's
            // handle. The pointer leads into the fixture's vector, which must not grow while a
            // message is under way. The speed goes out in the argument and is read back from it
            // after the send.
            moving.SetResult<KyEntityHandle*>(&handle);
            entities->SendMsgToSubscribers(moving);
            benchmark::DoNotOptimize(moving.GetArgument<float>());
        }
    }
    KyBenchRatio::ReportRatio("walkers" + std::to_string(n), state, clock);
    state.counters["enemies"] = double(n);
}
BENCHMARK(BM_NotifyOfAiMoving)->Arg(16)->Arg(32)->Arg(64);

// --- The director's "PostTick" ------------------------------------------------

constexpr uint32_t kMsgGetSlotsTaken = KyHash::Compute("GetSlotsTaken");
constexpr uint32_t kMsgHealthIsAlive = KyHash::Compute("HealthIsAlive");

// An enemy that is alive and fills one slot.
class SlotAnswer : public KyComponentBase
{
public:
    SlotAnswer() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchslots"; }
    // Being alive is answered by the return code alone, while the slot count travels back in the
    // argument as a float. With 64 such enemies a full sum comes to 64 slots and takes a message
    // to each of them.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == kMsgHealthIsAlive)
            return kMsgResultHandled;
        if (message.GetId() != kMsgGetSlotsTaken)
            return KyComponentBase::HandleMessage(message);
        message.SetArgument(1.0f);
        return kMsgResultHandled;
    }
};

// 64 registered enemies over a slot cap of 4; 20 default and 5 special rule
// instances that roll every frame and are refused by the cap, and one
// waiting stagger request in each of the two lists.
struct PostTickFixture
{
    explicit PostTickFixture(bool reuseSlotTotal)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        // The services hold a bare pointer to the member without any seated user. The destructor
        // sets it back to null before the member goes.
        KyGameServices::Get().m_userManager = &users;
        KyAiEnemyCategory grunt;
        grunt.name = "grunt";
        grunt.spawnscheme.type = 4;
        settings.categories = {grunt};
        settings.spawnintervaltime = {0.5f, 3.0f};
        for (int i = 0; i < 20; ++i)
        {
            KyAiSpawnRule rule;
            rule.name = ("rule" + std::to_string(i)).c_str();
            rule.category = "grunt";
            // Both times are half of the 1/60 second that PostTick passes, so they run out within
            // a single frame.
            rule.rollinterval = {1.0f / 120.0f, 0.0f};
            rule.initialcooldown = {1.0f / 120.0f, 0.0f};
            rule.respectmaxenemiescount = true;
            settings.spawnrules.push_back(rule);
        }
        utility = new KyEntity();
        director = new KyAiDirectorComponent();
        director->SetSettings(&settings);
        utility->AddComponent(director);
        director->PostInitialize();
        // This switch is the only difference between the two post-tick benchmarks; everything else
        // in the fixture is the same for both.
        director->GetSpawnState().reuseSlotTotal = reuseSlotTotal;
        for (int i = 0; i < 64; ++i)
        {
            auto* enemy = new KyEntity();
            enemy->SetPosition(0.5f * float(i), 0.0f);
            enemy->AddComponent(new SlotAnswer());
            director->RegisterActiveEnemy(KyHash::Compute("grunt"), enemy->GetHandle());
        }
        // The first five rules are also requested through the timer message, which gives the
        // special instances beside the default ones.
        for (int i = 0; i < 5; ++i)
        {
            KyRequestTriggerSpawnRuleWithTimerData request;
            request.ruleName = settings.spawnrules[size_t(i)].name;
            KyEntityMessage timer(KyHash::Compute("RequestTriggerSpawnRuleTimer"));
            timer.SetArgument(request);
            director->HandleMessage(timer);
        }
        KyAiDirectorComponent::SpawnState& spawn = director->GetSpawnState();
        KyAiDirectorComponent::StaggerRequest waiting;
        waiting.total = 3;
        waiting.timer = 1.0e9f;
        // The request points into the rule vector, so it is made only after the last rule was
        // added; a later push_back could move the rules and leave the pointer dangling. The huge
        // timer keeps the request waiting for the whole run.
        waiting.rule = &settings.spawnrules[0];
        spawn.staggerRequests.push_back(waiting);
        spawn.specialStaggerRequests.push_back(waiting);
        // The level starts last, when the rules, enemies and waiting requests are all in place.
        KyEntityMessage start(KyHash::Compute("LevelStart"));
        director->HandleMessage(start);
    }
    ~PostTickFixture()
    {
        KyGameServices::Get().m_userManager = nullptr;
        KyEntityMgr::DestroyInstance();
    }
    // Each call is one frame at 60 per second. The message is made anew, so nothing a handler left
    // in the last one reaches the next.
    void PostTick()
    {
        KyEntityMessage tick(KyAiDirectorLocal::kMsgPostTick);
        tick.SetArgument(1.0f / 60.0f);
        tick.SetResult(false);
        director->HandleMessage(tick);
    }

    KyGameUserManagerBase users;
    KyAiDirectorSettings settings;
    KyEntity* utility = nullptr;
    KyAiDirectorComponent* director = nullptr;
};

void BM_DirectorPostTickSummingEveryAsk(benchmark::State& state)
{
    PostTickFixture fixture(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        fixture.PostTick();
    KyBenchRatio::RecordReference("posttick", state, clock);
}
BENCHMARK(BM_DirectorPostTickSummingEveryAsk);

void BM_DirectorPostTick(benchmark::State& state)
{
    PostTickFixture fixture(true);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        fixture.PostTick();
    KyBenchRatio::ReportRatio("posttick", state, clock);
    // Read after the loop, the counter shows how many rule instances the timed frames carried.
    state.counters["instances"] = double(fixture.director->GetSpawnState().defaultInstances.size() +
                                         fixture.director->GetSpawnState().specialInstances.size());
}
BENCHMARK(BM_DirectorPostTick);

// Sixty walking enemies of six categories (one in six flies) in a column 0.5
// apart, each with a spot of its own, ask to settle near where they stand.
constexpr const char* kSpreadCategories[] = {"grunt", "sniper", "shieldguy", "bulldogzer", "hacker", "jetpack"};

class CategoryAnswer : public KyComponentBase
{
public:
    // Only the pointer is kept, so the text must outlive the component; the names in the table
    // above are literals and do.
    explicit CategoryAnswer(const char* category) : KyComponentBase(0), m_category(category) {}
    const char* GetTypeName() const override { return "benchcategory"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Every enemy here counts as walking, so none is left out of the spreading for standing
        // still.
        if (message.GetId() == kMsgIsWalking)
            return kMsgResultHandled;
        if (message.GetId() == KyHash::Compute("GetAICategory"))
        {
            message.SetArgument(KyStringFixed<64>(m_category));
            return kMsgResultHandled;
        }
        return KyComponentBase::HandleMessage(message);
    }

private:
    const char* m_category;
};

struct SpreadFixture
{
    // The plain reference uses this count too. Sixty over six categories gives ten enemies each,
    // and therefore ten flyers.
    static constexpr int kEnemies = 60;
    SpreadFixture()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        for (const char* name : kSpreadCategories)
        {
            KyAiEnemyCategory category;
            category.name = name;
            category.isflyer = std::string(name) == "jetpack";
            settings.categories.push_back(category);
        }
        utility = new KyEntity();
        director = new KyAiDirectorComponent();
        director->SetSettings(&settings);
        utility->AddComponent(director);
        director->PostInitialize();
        for (int i = 0; i < kEnemies; ++i)
        {
            const char* category = kSpreadCategories[i % 6];
            auto* enemy = new KyEntity();
            enemy->SetPosition(0.5f * float(i), 0.0f);
            enemy->AddComponent(new CategoryAnswer(category));
            handles.push_back(enemy->GetHandle());
            director->RegisterActiveEnemy(KyHash::Compute(category), enemy->GetHandle());
        }
    }
    ~SpreadFixture() { KyEntityMgr::DestroyInstance(); }
    // The enemies ask one after another, each for a place 0.3 to the right of where it stands. The
    // handle in the result slot says who asks, and the place granted is read back from the
    // argument. No entity is moved here, so each round asks for the same places. The message goes
    // straight to the director, without the entity manager's dispatch.
    float AskAll()
    {
        float sum = 0.0f;
        for (const KyEntityHandle& handle : handles)
        {
            KyEntityMessage spread(KyHash::Compute("RequestSpreadOutFromOtherEnemiesDestination"));
            spread.SetArgument(Math::KyVector2(handle.Get()->GetPosition().x + 0.3f, 0.0f));
            spread.SetResult(handle);
            director->HandleMessage(spread);
            sum += spread.GetArgument<Math::KyVector2>().x;
        }
        return sum;
    }

    KyAiDirectorSettings settings;
    KyEntity* utility = nullptr;
    KyAiDirectorComponent* director = nullptr;
    std::vector<KyEntityHandle> handles;
};

// Enemy 0 wants 0.3 and finds enemy 1's spot at 0.5, so it is sent to the near side, 0.5 - 1.3 =
// -0.8. Enemy 1 wants 0.8; the spot at -0.8 is now 1.6 away and too far to matter, but enemy 2's
// at 1.0 sends it to -0.3.
void BM_PlainSpreadOut(benchmark::State& state)
{
    struct Plain
    {
        float x, spot;
        uint32_t category;
        bool flyer;
    };
    std::vector<Plain> enemies;
    for (int i = 0; i < SpreadFixture::kEnemies; ++i)
        enemies.push_back({0.5f * float(i), 0.5f * float(i), uint32_t(i % 6), i % 6 == 5});
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (Plain& self : enemies)
        {
            float wanted = self.x + 0.3f;
            // The limits are squared distances: 1 for walkers and 3 for flyers. Flyer 5 wants 2.8,
            // and flyer 11's spot at 5.5 is 2.7 away, so it is moved to 4.2.
            const float limit = self.flyer ? 9.0f : 1.0f;
            for (const Plain& other : enemies)
            {
                if (&other == &self || other.flyer != self.flyer)
                    continue;
                const float d = other.spot - wanted;
                if (d * d <= limit)
                {
                    wanted = other.spot + (wanted < other.spot ? -1.3f : 1.3f);
                    // The first spot within reach decides and the new place is not checked again,
                    // so the order of the records affects the outcome.
                    break;
                }
            }
            // The spot is written at once, so enemies later in the same round already see it.
            // Spots also carry over to the next iteration, while x stays fixed.
            self.spot = wanted;
            sum += wanted;
        }
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::RecordReference("spread", state, clock);
}
BENCHMARK(BM_PlainSpreadOut);

void BM_SpreadOutRequests(benchmark::State& state)
{
    SpreadFixture fixture;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.AskAll());
    KyBenchRatio::ReportRatio("spread", state, clock);
    state.counters["enemies"] = double(SpreadFixture::kEnemies);
}
BENCHMARK(BM_SpreadOutRequests);
}  // namespace
