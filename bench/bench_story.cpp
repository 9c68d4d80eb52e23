// Story scripting: parsing a story of 2,000 action elements into actions
// (beside the XML parse alone), starting a root action of a 300-node tree
// (beside allocating and freeing as many nodes), and a trigger relaying an
// enter and a leave to 32 listeners (beside 64 plain sends), and the
// manager's ticks running 50 roots of HUD, branching and entity actions to
// their end (beside the same roots made of zero delays).
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <string>
#include <vector>

#include "KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/story/KyFlowStoryActions.h"
#include "game/story/KyStoryActionFactory.h"
#include "game/story/KyStoryActionManager.h"
#include "game/components/KyTriggerComponent.h"

namespace
{
// 2,000 action elements: 200 sequences of a delay, a debug line, a
// synchronous group of three waits, a near wait and a nested sequence.
std::string StoryText()
{
    // The text is the same on each call, so the reference and the build benchmark parse identical
    // input.
    std::string text = "<story><actions>";
    for (int i = 0; i < 200; ++i)
    {
        // Ten actions per round: the outer sequence, a delay, the debug line, the synchronous
        // group, its three waits, the near wait, the inner sequence and its delay. 200 * 10 gives
        // the 2,000. Elements such as entity, target, offset and criteria are settings of an
        // action and are not counted.
        text += "<sequence name='root" + std::to_string(i) + "'><delay value='0.5'/><debug text='step'/>"
                "<synchronous immediate='false'><waitspawn><entity value='crate'/></waitspawn><waittillplayerlands/>"
                "<delayuntilnoaction value='Intro'/></synchronous><delayuntilnear><target><levelentity value='gate'/>"
                "<offset x='3'/></target><criteria type='xgreater'/></delayuntilnear><sequence><delay value='1'/>"
                "</sequence></sequence>";
    }
    return text + "</actions></story>";
}

void BM_StoryXmlParseReference(benchmark::State& state)
{
    // Built ahead of the clock, so putting the string together is not timed.
    const std::string text = StoryText();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A new document in each pass, so the time covers building the tree and freeing it again,
        // as it does in the benchmark below.
        tinyxml2::XMLDocument document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.RootElement());
    }
    KyBenchRatio::RecordReference("story_parse", state, clock);
}
BENCHMARK(BM_StoryXmlParseReference);

void BM_StoryParseAndBuild(benchmark::State& state)
{
    const std::string text = StoryText();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        tinyxml2::XMLDocument document;
        // Repeats the reference's parse on purpose: the ratio then tells how much the building of
        // actions adds on top of the XML work.
        document.Parse(text.c_str(), text.size());
        std::vector<KyStoryAction*> roots;
        // Neither pointer is checked, since StoryText always yields a story element with an
        // actions child. Other text would need checks here.
        const tinyxml2::XMLElement* actions = document.RootElement()->FirstChildElement("actions");
        // Walks the 200 outer sequences alone; what is nested inside them is left to
        // CreateFromXML.
        for (const tinyxml2::XMLElement* e = actions->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
            roots.push_back(KyStoryActionFactory::CreateFromXML(e));
        benchmark::DoNotOptimize(roots.data());
        // The caller owns the roots and deletes them within the pass, so the time includes tearing
        // the actions down, and memory does not grow with the number of passes.
        for (KyStoryAction* root : roots)
            delete root;
    }
    KyBenchRatio::ReportRatio("story_parse", state, clock);
}
BENCHMARK(BM_StoryParseAndBuild);

constexpr int kTreeNodes = 300;

// A root sequence of 29 sequences of 10 delays each: 300 nodes.
KyStoryAction* TreeTemplate()
{
    auto* root = new KySequenceStoryAction();
    // StartAction is given this same name to pick the template out of its list.
    root->SetName("tree");
    for (int branch = 0; branch < 29; ++branch)
    {
        auto* sequence = new KySequenceStoryAction();
        for (int leaf = 0; leaf < 10; ++leaf)
        {
            auto* delay = new KyDelayStoryAction();
            delay->SetDuration(1.0f);
            // The child is handed to its parent and not kept here; the benchmark later deletes
            // just the root.
            sequence->AddChild(delay);
        }
        root->AddChild(sequence);
    }
    return root;
}

void BM_StoryNodeAllocationReference(benchmark::State& state)
{
    KyBenchRatio::LoopClock clock;
    // Sized once outside the loop, so a pass allocates nodes and no vector storage.
    std::vector<KyStoryAction*> nodes(kTreeNodes);
    for (auto _ : state)
    {
        // All nodes are allocated before the first is freed, so they are alive together like the
        // nodes of a started tree. Freeing them one by one would let the allocator hand out the
        // same block again and again.
        for (KyStoryAction*& node : nodes)
            node = new KyDelayStoryAction();
        benchmark::DoNotOptimize(nodes.data());
        for (KyStoryAction* node : nodes)
            delete node;
    }
    KyBenchRatio::RecordReference("story_start", state, clock);
}
BENCHMARK(BM_StoryNodeAllocationReference);

void BM_StoryStartAction(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(64);
    {
        // The inner scope destroys the story manager before the entity manager is destroyed below.
        KyStoryActionManager manager(nullptr, nullptr);
        const std::vector<KyStoryAction*> templates = {TreeTemplate()};
        // Made once and sent again in each pass, so building it is not timed.
        KyEntityMessage teardown(KyHash::Compute("InformPreDestroyLevel"));
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            manager.StartAction(templates, "tree", KyEntityHandle());
            // Ends the pass with the level's teardown message instead of ticks. The one-second
            // delays are never waited for, and started actions are not left to pile up from pass
            // to pass.
            manager.HandleMessage(teardown);
        }
        KyBenchRatio::ReportRatio("story_start", state, clock);
        // The same template serves all passes, so it stays with this function and is deleted once,
        // after the loop.
        delete templates[0];
    }
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_StoryStartAction);

constexpr int kListeners = 32;

// An entity that answers every message, as a listener does.
class BenchListener : public KyEntity
{
public:
    // Overrides the entity's own handler, so a delivery ends here without a search through
    // components. Both trigger benchmarks use this class, which keeps the cost at the receiving
    // end equal.
    int32_t HandleMessage(KyEntityMessage&) override { return kMsgResultHandled; }
};

void BM_TriggerPlainSendsReference(benchmark::State& state)
{
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(64);
    std::vector<KyEntity*> listeners;
    for (int i = 0; i < kListeners; ++i)
        listeners.push_back(new BenchListener());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // One round stands for the enter and one for the leave: 2 * 32 = 64 sends, as many as the
        // relay passes on.
        for (int pass = 0; pass < 2; ++pass)
            for (KyEntity* listener : listeners)
            {
                // A new message for each send, so nothing a listener might write into it reaches
                // the next one.
                KyEntityMessage message(KyHash::Compute("Trigger"));
                benchmark::DoNotOptimize(entities->SendMsg(listener->GetHandle(), message));
            }
    }
    KyBenchRatio::RecordReference("trigger_relay", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_TriggerPlainSendsReference);

void BM_TriggerRelayTo32Listeners(benchmark::State& state)
{
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(64);
    auto* trigger = new KyEntity();
    auto* component = new KyTriggerComponent();
    trigger->AddComponent(component);
    auto* walker = new KyEntity();
    // The trigger is told the listener's handle, not its pointer. With the trigger and the walker
    // that makes 34 entities, within the table of 64.
    for (int i = 0; i < kListeners; ++i)
        component->AddListener((new BenchListener())->GetHandle());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Two sends into the trigger stand for 64 deliveries out of it. The leave names the same
        // walker as the enter, so a pass ends with the walker gone and the next enter starts from
        // the same state.
        KyTriggerMessage::Send(trigger->GetHandle(), trigger->GetHandle(), walker->GetHandle(),
                               KyTriggerMessage::kFlagEntered);
        KyTriggerMessage::Send(trigger->GetHandle(), trigger->GetHandle(), walker->GetHandle(),
                               KyTriggerMessage::kFlagLeft);
    }
    KyBenchRatio::ReportRatio("trigger_relay", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_TriggerRelayTo32Listeners);

constexpr int kActionRoots = 50;

// A root sequence of the element text given for each of its steps.
KyStoryAction* ActionRoot(const char* steps)
{
    // The wrapper's name has to match the one RunActionRoots starts. The steps become the children
    // of one sequence: "<delay value='0'/>" gives a scene with a single delay.
    const std::string text = std::string("<sequence name='scene'>") + steps + "</sequence>";
    // The document dies when this function returns, so the action handed back must not hold on to
    // its elements. The caller owns that action.
    tinyxml2::XMLDocument document;
    document.Parse(text.c_str(), text.size());
    return KyStoryActionFactory::CreateFromXML(document.RootElement());
}

// Starts 50 runs of the template and ticks the manager until none runs.
void RunActionRoots(benchmark::State& state, const char* steps, const char* ratio, bool reference)
{
    // Has to come before the target entity is created; the inner scope then ends the story manager
    // before the entity manager goes.
    KyEntityMgr::GetInstance()->InitializeEntityTable(128);
    {
        KyStoryActionManager manager(nullptr, nullptr);
        auto* target = new KyEntity();
        // The step texts refer to their target by this name, so it is named and put in the search
        // map before the first root starts.
        target->SetName("bench_target");
        KyEntityMgr::GetInstance()->AddEntityToSearchMap(target->GetHandle());
        // Parsed once outside the clock: the loop times starting and running the actions, not
        // reading their XML.
        const std::vector<KyStoryAction*> templates = {ActionRoot(steps)};
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            for (int i = 0; i < kActionRoots; ++i)
                manager.StartAction(templates, "scene", KyEntityHandle());
            // Leaves the loop when the last root has finished, with no limit on the ticks. Steps
            // given to this function must therefore end by themselves; one that waits for
            // something that never happens would hang the benchmark.
            while (manager.GetRootActionCount() > 0)
                manager.Tick(1.0f / 60.0f);
        }
        // The reference run has to use the same key as the runs compared with it and has to come
        // before them, which the order of registration below provides.
        if (reference)
            KyBenchRatio::RecordReference(ratio, state, clock);
        else
            KyBenchRatio::ReportRatio(ratio, state, clock);
        delete templates[0];
    }
    KyEntityMgr::DestroyInstance();
}

void BM_StoryRootsOfDelaysReference(benchmark::State& state)
{
    // Six steps that wait for nothing, leaving the cost of starting, stepping through and ending a
    // sequence. The three benchmarks below are all set against this one run.
    RunActionRoots(state,
                   "<delay value='0'/><delay value='0'/><delay value='0'/><delay value='0'/><delay value='0'/>"
                   "<delay value='0'/>",
                   "story_action_roots", true);
}
BENCHMARK(BM_StoryRootsOfDelaysReference);

// The same 50 roots made of weather, ambient sound, message and collision actions.
void BM_StoryRootsOfMediaAndTriggerActions(benchmark::State& state)
{
    // Also six steps, so the ratio shows what the actions themselves cost. The two sendmessage
    // steps cover both forms: one with an int parameter and no named target, one aimed at the
    // bench entity.
    RunActionRoots(state,
                   "<setweatheractive value='true'><id value='rain'/></setweatheractive>"
                   "<setambientsoundparam><name>wind</name><value>0.5</value></setambientsoundparam>"
                   "<sendmessage><message value='BenchPing'/><param1 type='int'><value>3</value></param1></sendmessage>"
                   "<sendmessage value='bench_target'><message value='BenchPing'/></sendmessage>"
                   "<configurecollision><entity value='bench_target'/><gravityscale value='0.5'/></configurecollision>"
                   "<sendentitytrigger value='bench_target'/>",
                   "story_action_roots", false);
}
BENCHMARK(BM_StoryRootsOfMediaAndTriggerActions);

// The same 50 roots made of enemy messages, status, invincibility, damage
// and a teleport, all aimed at one named entity (without health, so the
// damage is cancelled after its health query).
void BM_StoryRootsOfEnemyAndDamageActions(benchmark::State& state)
{
    // Seven steps against the six delays of the reference, so a small part of the ratio is the
    // extra step. The teleport places the target relative to itself with x at 0.
    RunActionRoots(state,
                   "<retreat><entity value='bench_target'/><scheme value='left'/></retreat>"
                   "<enableallowenemyattack value='false'><entity value='bench_target'/></enableallowenemyattack>"
                   "<allowdespawn><entity value='bench_target'/><allow value='true'/></allowdespawn>"
                   "<applystatus value='burn'><entity value='bench_target'/></applystatus>"
                   "<setinvincibility value='true'><entity value='bench_target'/><time>1</time></setinvincibility>"
                   "<dealdamage><entity value='bench_target'/><percent value='50'/></dealdamage>"
                   "<teleport><entity value='bench_target'/><position><entity value='bench_target'/><x>0</x>"
                   "</position></teleport>",
                   "story_action_roots", false);
}
BENCHMARK(BM_StoryRootsOfEnemyAndDamageActions);

// Six outer steps like the reference, with one more action nested in the notequal branch of the
// story comparison. The exit votes are cleared last, after the step that may have set one, so that
// a vote does not carry over into later roots.
void BM_StoryRootsOfFamilyActions(benchmark::State& state)
{
    RunActionRoots(state,
                   "<levelmodifier value='EnemyHealth' apply='true'/><comparestoryprogression name='act' value='1'>"
                   "<notequal><setexitvote value='true'/></notequal></comparestoryprogression>"
                   "<playstate value='wave'><entity value='bench_target'/></playstate>"
                   "<setentityfacing value='left'><entity value='bench_target'/></setentityfacing>"
                   "<startplayeraction value='none'/><clearexitvotes/>",
                   "story_action_roots", false);
}
BENCHMARK(BM_StoryRootsOfFamilyActions);
}  // namespace
