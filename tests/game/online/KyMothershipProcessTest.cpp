// The mothership between two games running as separate processes on
// 127.0.0.1: both machines play its shipped level; the host's boss arrives,
// spawns its arms and launchers and attacks a while (the host's story sends
// in its M-beam arm, whose sweep raises molten boulders); the host's player then
// shoots it down to its last phase, where its slam brings down the huge
// tractor beam and its fists come, and on to its death. The joiner's copy
// follows the host's brain through the same phases and its body through the
// host's states in the same order, holds the same appendages in the same
// slots, the same lid, the same beams and the same fists, reads the host's
// attack requests in the order they were sent, and dies once. The boulders
// are made on the host alone: the joiner raises none and holds the host's.
// The test program runs itself as each machine.
#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KyLogManager.h"
#include "game/actors/bosses/KyBossMothershipMBeamArmStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/actors/bosses/KyRisingBoulderStateMachineComponent.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
using MothershipBody = KyBossMothershipMainStateMachineComponent;
using MothershipBrain = KyBossMothershipMainAiComponent;

constexpr int kMothershipProcessMaxFrames = 9000;
constexpr int kMothershipProcessAttackFrames = 600;  // it attacks this long before it is shot at
constexpr int kMothershipProcessSweepFrames = 1500;  // and at most this long while its M-beam has not swept
constexpr int kMothershipProcessMostFrames = 5000;
const KyEnemyProcessLevel kMothershipProcessLevel{"level_mothershipboss.xml", "mothershipboss.xml", 5u};

// The network id an entity handle names on this machine (-1 for none): the
// serial it came with, else (a handle the host took before it replicated the
// entity) its live entity's.
int32_t MothershipProcessId(const KyEntityHandle& handle)
{
    if (handle.HasNetworkId())
        return handle.GetNetworkId();
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    return entity != nullptr ? entity->GetNetworkId() : -1;
}

// What a machine's boss holds: its five slots, its four fists, its lid, its
// huge tractor beam and then its tractor beams, by network id.
constexpr size_t kMothershipProcessFirstFist = MothershipBody::kAppendageSlots;
constexpr size_t kMothershipProcessLid = kMothershipProcessFirstFist + 4;
constexpr size_t kMothershipProcessHugeBeam = kMothershipProcessLid + 1;
std::string MothershipProcessPieces(const MothershipBody& body)
{
    std::ostringstream out;
    for (int32_t slot = 0; slot < MothershipBody::kAppendageSlots; ++slot)
        out << MothershipProcessId(body.GetSlot(slot).entity) << " ";
    for (const KyEntityHandle& fist : {body.GetFistsTogetherLeftFist(), body.GetFistsTogetherRightFist(),
                                       body.GetThrowHandsLeftFist(), body.GetThrowHandsRightFist()})
        out << MothershipProcessId(fist) << " ";
    out << MothershipProcessId(body.GetSafetyLid()) << " " << MothershipProcessId(body.GetHugeTractorBeam());
    for (const auto& beam : body.GetTractorBeams())
        out << " " << MothershipProcessId(beam.entity);
    return out.str();
}

// Every line of one kind in a result file, after its kind word.
std::vector<std::string> MothershipProcessLines(const std::string& result, const std::string& kind)
{
    std::istringstream lines(result);
    std::string line;
    std::vector<std::string> out;
    while (std::getline(lines, line))
        if (line.rfind(kind + " ", 0) == 0)
            out.push_back(line.substr(kind.size() + 1));
    return out;
}

// Whether every entry of part comes in whole in the same order.
bool MothershipProcessInOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    size_t at = 0;
    for (const std::string& entry : whole)
        if (at < part.size() && part[at] == entry)
            ++at;
    return at == part.size();
}

KyEntity* MothershipProcessFindBoss()
{
    const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
    for (int32_t index = 1; table != nullptr && index < table->GetSlotCount(); ++index)
        if (KyEntity* entity = table->Resolve(index))
            if (entity->GetComponent<MothershipBrain>() != nullptr && KyHealthUtils::IsAlive(entity->GetHandle()))
                return entity;
    return nullptr;
}

// The host's part: it waits for the boss, lets it attack, has the story send
// in the M-beam arm whenever the boss idles until the arm has swept, then
// shoots it down (its shield holds it at its last threshold until its last
// phase plays) and leaves it a while to die.
struct MothershipProcessScript
{
    KyEntityHandle boss;
    int seenAt = -1;
    int deadAt = -1;
    int sweptAt = -1;
    std::ofstream* result = nullptr;

    // Sends the story's M-beam request while the boss idles (every half
    // second until the arm fires); the frame it fired once it has.
    void SendInTheMBeam(int frame)
    {
        const KyEntity* live = boss.Get();
        const MothershipBody* body = live != nullptr ? live->GetComponent<MothershipBody>() : nullptr;
        const KyEntity* arm = body != nullptr ? body->GetSlot(MothershipBody::kMBeamArm).entity.Get() : nullptr;
        const auto* beam = arm != nullptr ? arm->GetComponent<KyBossMothershipMBeamArmStateMachineComponent>() : nullptr;
        if (beam != nullptr && beam->IsFiring())
        {
            sweptAt = frame;
            return;
        }
        const char* top = body != nullptr ? body->GetTopStateName() : nullptr;
        if (top == nullptr || std::string(top) != "idle" || frame % 30 != 0)
            return;
        KyEntityMessage request(KyHash::Compute("Story.RequestAttack"));
        request.SetArgument(KyStringFixed<64>("mbeam"));
        boss.Get()->HandleMessage(request);
    }

    bool operator()(int frame)
    {
        KyEntity* player = KyEnemyProcessGame::Player();
        if (player == nullptr || frame > kMothershipProcessMostFrames)
            return frame > kMothershipProcessMostFrames;
        if (seenAt < 0)
        {
            if (KyEntity* found = MothershipProcessFindBoss())
            {
                boss = found->GetHandle();
                seenAt = frame;
                *result << "boss " << found->GetNetworkId() << "\n";
            }
            return false;
        }
        if (deadAt >= 0)
            return frame - deadAt > 240;
        if (!KyHealthUtils::IsAlive(boss))
        {
            deadAt = frame;
            return false;
        }
        if (sweptAt < 0)
            SendInTheMBeam(frame);
        const bool attacked = frame - seenAt > kMothershipProcessAttackFrames &&
                              (sweptAt >= 0 || frame - seenAt > kMothershipProcessSweepFrames);
        if (attacked && frame % 3 == 0)
            KyEnemyProcessGame::HitFromPlayer(boss, 50.0f, Math::KyVector2(0.0f, 0.0f));
        return false;
    }
};

// Each machine writes its boss's brain phase ("phase N") and what its body
// holds ("pieces ...") whenever they change.
struct MothershipProcessWatch
{
    int32_t phase = -2;
    std::string pieces;

    void operator()(const KyEntity& enemy, std::ofstream& result)
    {
        const MothershipBrain* brain = enemy.GetComponent<MothershipBrain>();
        const MothershipBody* body = enemy.GetComponent<MothershipBody>();
        if (brain == nullptr || body == nullptr)
            return;
        if (brain->GetPhase() != phase)
        {
            phase = brain->GetPhase();
            result << "phase " << phase << "\n";
        }
        const std::string now = MothershipProcessPieces(*body);
        if (now != pieces)
        {
            pieces = now;
            result << "pieces " << now << "\n";
        }
    }
};

// Each machine writes every living molten boulder it holds, once, by network id,
// with whether it was made here ("boulder ID local") or came from the other
// machine ("boulder ID remote").
struct MothershipProcessBoulders
{
    std::set<int32_t> seen;

    void operator()(std::ofstream& result)
    {
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < table->GetSlotCount(); ++index)
        {
            const KyEntity* entity = table->Resolve(index);
            if (entity == nullptr || !entity->IsAlive() ||
                entity->GetComponent<KyRisingBoulderStateMachineComponent>() == nullptr ||
                !seen.insert(entity->GetNetworkId()).second)
                continue;
            result << "boulder " << entity->GetNetworkId() << " "
                   << (entity->GetAuthorityState() == kEntityAuthorityRemote ? "remote" : "local") << "\n";
        }
    }
};

// The brain's attack requests by name, as this machine's log tells them:
// those the host sends, those the joiner reads in; and how many molten
// boulders its M-beam arm raised.
class MothershipProcessAttackLog : public KyLogListener
{
public:
    explicit MothershipProcessAttackLog(bool host)
        : m_prefix(host ? "[ GMA AI ] sending attack request " : "[ GMA AI ] read in attack request ")
    {
        KySingleton<KyLogManager>::GetInstance()->AddListener(this, ~uint64_t(0));
    }
    ~MothershipProcessAttackLog() override
    {
        if (KyLogManager* log = KyLogManager::PeekInstance())
            log->RemoveListener(this);
    }
    MothershipProcessAttackLog(const MothershipProcessAttackLog&) = delete;
    MothershipProcessAttackLog& operator=(const MothershipProcessAttackLog&) = delete;
    void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char* text) override
    {
        const std::string line = text != nullptr ? text : "";
        if (line.rfind("[ GMA ] m-beam arm raises a molten boulder", 0) == 0)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_raised;
        }
        if (line.rfind(m_prefix, 0) != 0)
            return;
        const std::string rest = line.substr(m_prefix.size());
        std::lock_guard<std::mutex> lock(m_lock);
        m_names.push_back(rest.substr(0, rest.find_first_of(" ,")));
    }
    void Write(std::ofstream& result)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const std::string& name : m_names)
            result << "attack " << name << "\n";
        result << "raised " << m_raised << "\n";
    }

private:
    const std::string m_prefix;
    std::mutex m_lock;
    std::vector<std::string> m_names;
    int m_raised = 0;  // the boulders this machine's M-beam arm made
};

int MothershipProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    MothershipProcessAttackLog attacks(host);
    {
        KyEnemyProcessGame game(host, result, kMothershipProcessLevel);
        MothershipProcessScript script;
        script.result = &result;
        MothershipProcessWatch watch;
        game.WatchEachEnemy([&](const KyEntity& enemy, const char*, std::ofstream& out) { watch(enemy, out); });
        MothershipProcessBoulders boulders;
        game.SetWatcher([&](std::ofstream& out) { boulders(out); });
        exitCode = game.Run(kMothershipProcessMaxFrames, [&](int frame) { return script(frame); });
    }
    attacks.Write(result);
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyMothershipProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&MothershipProcessChild))
        GTEST_SKIP() << "runs only as a child of KyMothershipProcess";
}

TEST(KyMothershipProcess, TheJoinersMothershipFollowsTheHostsPhasesAndPiecesAndDiesOnce)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyMothershipProcessChild.Run", codes, results, 300);
    ASSERT_EQ(codes[0], 0) << "host:\n" << results[0];
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const size_t at = results[0].find("boss ");
    ASSERT_NE(at, std::string::npos) << "no boss came on the host:\n" << results[0];
    const int32_t id = std::atoi(results[0].c_str() + at + 5);
    const KyEnemyProcessSeen host(results[0]);
    const KyEnemyProcessSeen joiner(results[1]);
    ASSERT_EQ(joiner.enemies.count(id), 1u) << "the joiner holds no copy of the boss";
    const KyEnemyProcessSeen::Enemy& boss = host.enemies.at(id);
    const KyEnemyProcessSeen::Enemy& copy = joiner.enemies.at(id);
    const std::string seen = "host:\n" + results[0] + "joiner:\n" + results[1];

    // The brain: the joiner goes through the host's phases in its order, to
    // the playable last phase and the death sequence.
    const std::vector<std::string> hostPhases = MothershipProcessLines(results[0], "phase");
    const std::vector<std::string> copyPhases = MothershipProcessLines(results[1], "phase");
    const auto has = [](const std::vector<std::string>& list, int32_t phase) {
        return std::find(list.begin(), list.end(), std::to_string(phase)) != list.end();
    };
    EXPECT_TRUE(has(hostPhases, MothershipBrain::kIsInPlayableFinalPhase)) << seen;
    EXPECT_TRUE(has(copyPhases, MothershipBrain::kIsInPlayableFinalPhase)) << seen;
    EXPECT_TRUE(has(copyPhases, MothershipBrain::kPlayingDeathStorySequence)) << seen;
    EXPECT_TRUE(MothershipProcessInOrder(copyPhases, hostPhases)) << seen;

    // The body: the host's states (its attacks among them) in the same order
    // (its arms' attacks leave it idling: it may go no further than that).
    EXPECT_GE(boss.entered.size(), 2u) << "the host's boss never came to idle\n" << seen;
    EXPECT_TRUE(MothershipProcessInOrder(copy.entered, boss.entered))
        << KyEnemyProcessJoined(boss.entered) << "\n" << KyEnemyProcessJoined(copy.entered);

    // The attacks: the joiner reads every request the host's brain sent
    // (appendage attacks among them), in the order they were sent.
    const std::vector<std::string> hostAttacks = MothershipProcessLines(results[0], "attack");
    const std::vector<std::string> copyAttacks = MothershipProcessLines(results[1], "attack");
    const auto appendage = [](const std::string& name) {
        return name == "agenttoss" || name == "mbeam" || name == "probelauncher";
    };
    EXPECT_TRUE(std::any_of(hostAttacks.begin(), hostAttacks.end(), appendage)) << seen;
    EXPECT_EQ(copyAttacks, hostAttacks) << seen;

    // The pieces: every set the joiner held after the host first named them
    // (before, it holds none) was one the host held, the five appendages and
    // the lid among them, and in the last phase the four fists and the huge
    // beam; the tractor beams it held were the host's too.
    const std::vector<std::string> hostPieces = MothershipProcessLines(results[0], "pieces");
    const std::vector<std::string> copyPieces = MothershipProcessLines(results[1], "pieces");
    const auto held = [](const std::vector<int32_t>& ids, size_t from, size_t to) {
        return ids.size() > to && std::all_of(ids.begin() + long(from), ids.begin() + long(to) + 1,
                                              [](int32_t piece) { return piece >= 0; });
    };
    bool slots = false;
    bool fists = false;
    for (const std::string& pieces : copyPieces)
    {
        std::istringstream words(pieces);
        std::vector<int32_t> ids;
        for (int32_t piece = -1; words >> piece;)
            ids.push_back(piece);
        if (std::none_of(ids.begin(), ids.end(), [](int32_t piece) { return piece >= 0; }))
            continue;
        EXPECT_NE(std::find(hostPieces.begin(), hostPieces.end(), pieces), hostPieces.end())
            << "the joiner's " << pieces << " was never the host's\n" << seen;
        slots = slots || (held(ids, 0, kMothershipProcessFirstFist - 1) && held(ids, kMothershipProcessLid, kMothershipProcessLid));
        fists = fists || held(ids, kMothershipProcessFirstFist, kMothershipProcessHugeBeam);
    }
    EXPECT_TRUE(slots) << seen;
    EXPECT_TRUE(fists) << "the joiner never held the host's fists and huge beam\n" << seen;

    // The M-beam's boulders: the host made each of those it held (one per
    // raise it logged); the joiner raised none and held only the host's.
    const std::vector<std::string> hostBoulders = MothershipProcessLines(results[0], "boulder");
    const std::vector<std::string> copyBoulders = MothershipProcessLines(results[1], "boulder");
    EXPECT_FALSE(hostBoulders.empty()) << "the host's M-beam raised no boulder\n" << seen;
    EXPECT_EQ(MothershipProcessLines(results[0], "raised"), std::vector<std::string>{std::to_string(hostBoulders.size())})
        << seen;
    for (const std::string& line : hostBoulders)
        EXPECT_EQ(line.substr(line.find(' ') + 1), "local") << seen;
    EXPECT_EQ(MothershipProcessLines(results[1], "raised"), std::vector<std::string>{"0"}) << seen;
    EXPECT_FALSE(copyBoulders.empty()) << "the joiner never held a boulder of the host's\n" << seen;
    for (const std::string& line : copyBoulders)
    {
        const std::string id = line.substr(0, line.find(' '));
        EXPECT_EQ(line.substr(line.find(' ') + 1), "remote") << seen;
        EXPECT_NE(std::find(hostBoulders.begin(), hostBoulders.end(), id + " local"), hostBoulders.end())
            << "the joiner's boulder " << id << " was never the host's\n" << seen;
    }

    // Its health runs out once on each machine (the story, not the body,
    // plays the death).
    EXPECT_EQ(boss.deaths, 1);
    EXPECT_EQ(copy.deaths, 1);
}
