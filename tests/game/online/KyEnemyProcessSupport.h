#pragma once

// Two whole games as separate processes on 127.0.0.1 (the UDP transport) in
// one shipped level with its enemies: each machine starts the shipped game,
// seats its player and joins the host's session; the host goes into the
// level and tells the joiner which (a file beside the room's, as the node
// map tells the other machines the chosen level), and both load it together.
// Once both players are in, the host's script makes and hits enemies. Each
// machine writes what it saw of every enemy to its result file, one line per
// event, keyed by the enemy's network id:
//   "enemy ID NAME"       the first sight of it on this machine (its entity name)
//   "state ID STATE ..."  its state machine's top state, on each change
//   "dead ID ..."         its health reached zero (once)
//   "gone ID"             it left this machine's world
// (state and death lines end with this machine's network and playback frames).
// The parent reads both files with KyEnemyProcessSeen.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "game/actors/KyCharacterManager.h"
// The enemy bodies' base, through the agents' body (the base is widely included).
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyTextInputMenu.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameWebService.h"
#include "platform/online/PlatformOnline.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/PlatformUserManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
// The director's request and the pending mission, through the shipped-level tests' header.
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KySessionProcessSupport.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/data/KyLevelModifierDataManager.h"

// The level both machines play: its file, its objectives and the host's seed.
struct KyEnemyProcessLevel
{
    const char* file;
    const char* objectives;
    uint32_t seed;
};

// One machine's game. The host's script runs once per frame while both
// players are in the level (frame: the frames since then) and answers true
// when it is over; the host then lets the joiner's copies catch up for a
// while and leaves, and the joiner leaves once the host has gone.
class KyEnemyProcessGame
{
public:
    static constexpr float kDt = 1.0f / 60.0f;
    // After its script the host stays this long (the joiner plays the host's
    // frames a few frames late; a loaded machine later still).
    static constexpr int kCatchUpFrames = 180;

    KyEnemyProcessGame(bool host, std::ofstream& result, const KyEnemyProcessLevel& level)
        : m_host(host), m_result(result), m_machine(host, result), m_level(level)
    {
        const std::string room = std::getenv("KYSESSION_CHILD_ROOM");
        m_levelPath = room.substr(0, room.rfind('/')) + "/level.txt";
    }
    ~KyEnemyProcessGame()
    {
        m_start.StopGame();
        ResetPendingMission();
        PlatformUserManager::SetInstance(nullptr);
    }

    bool IsHost() const { return m_host; }
    KyGameManager* Game() const { return m_game; }
    std::ofstream& Result() { return m_result; }

    // Asks the level's director for one enemy of the category at the point,
    // as its spawn rules would; the handle is empty when it made none.
    static KyEntityHandle AskDirector(const char* category, const Math::KyVector2& at)
    {
        return KyRequestSpawnEnemyMessageDefs::Send(category, int32_t(KyCharacterManager::kEntryNone), false, true, at,
                                                    100, "");
    }
    // This machine's player, or null.
    static KyEntity* Player() { return KyGameEntityUtils::GetPlayerEntityHandle(0).Get(); }

    // The exit code: 0 done, 2 or 3 the machine or game could not start, 4 out of frames.
    int Run(int maxFrames, const std::function<bool(int frame)>& hostScript)
    {
        if (!m_machine.Open())
            return 2;
        const KySessionProcessGameThread gameThread;
        PlatformUserManager::SetInstance(&m_platformUsers);
        m_game = m_start.StartShippedGame();
        if (!m_start.RunToFrontEnd())
        {
            m_result << "FAIL front end\n";
            return 3;
        }
        m_session = dynamic_cast<KyGameSessionManager*>(m_game->GetSessionManager());
        PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(m_platformUsers.GetKeyboard());
        if (m_session == nullptr || person == nullptr ||
            m_game->GetJoinMonitor()->AssignPlatformUserToAvailableGameUser(person) != 0)
        {
            m_result << "FAIL seat\n";
            return 3;
        }
        for (int frame = 0; frame < maxFrames; ++frame)
        {
            m_start.AnswerPromptsAtOnce();
            KyGameManager::OnTick(kDt);
            m_start.m_creator->Update(kDt);
            PlatformSteamManager::RunCallbacks();
            usleep(5000);
            KyGameUser* local = Local();
            if (!m_left && (local == nullptr || local->GetPlatformUser() == nullptr))
                continue;
            if (!m_profiled)
            {
                m_profiled = true;
                m_game->AssignProfileToGameUser(local, -1);
                if (local->m_profile != nullptr)
                    local->m_profile->SetValid(true);
            }
            if (m_host && !m_hosting)
            {
                m_hosting = true;
                if (m_byCode)
                    OpenOnlinePopup(KyOnlinePopupMenu::kActionHostPrivate);
                else if (m_session->CreateOnlineSession(0, 0) != 0)
                {
                    m_result << "FAIL host\n";
                    return 3;
                }
            }
            if (m_byCode)
                FollowJoinCode();
            else
                m_machine.FollowRoom(*m_session, frame, m_left);
            WatchJoinedBanner();
            const bool over = Step(hostScript);
            m_result.flush();
            if (over)
                return 0;
        }
        m_result << "OUT OF FRAMES\n";
        return 4;
    }

private:
    KyGameUserManager& Users() const { return *dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager()); }
    KyGameUser* Local() const { return Users().GetLocalGameUserIncludingOnHold(0); }
    KyRunMissionGameState* Mission() const
    {
        return m_game->IsTopGameState(KyGameStateNames::kRunMission)
                   ? static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission))
                   : nullptr;
    }

    void EnterLevel(int32_t kind, uint32_t seed)
    {
        KyPendingMission pending;
        pending.kind = kind;
        pending.startSection = 0;
        pending.mission.levelFile = m_level.file;
        pending.mission.objectivePlaylist = m_level.objectives;
        pending.mission.levelType = kMissionLevelStandard;
        pending.mission.seed = seed;
        SetPendingMission(pending);
        m_game->ChangeGameState(KyGameStateNames::kRunMission);
        m_entered = true;
    }

    // This machine's network and playback frames, for a look into a failure.
    static std::string Frames()
    {
        return "net " + std::to_string(KyGameEntityUtils::GetNetworkFrame()) + " play " +
               std::to_string(KyGameEntityUtils::GetPlaybackFrame());
    }

    // The enemy body's top state (the bodies' base class has no type record
    // of its own, so the entity's lookup by class cannot find it); null for
    // an entity that is no enemy body.
    // The sky van's body keeps a stack of its own.
    static const char* TopStateOf(const KyEntity& entity)
    {
        for (KyComponentBase* component : entity.GetComponents())
        {
            if (const auto* machine = dynamic_cast<const KyEnemyStateMachineComponent*>(component))
                return machine->GetTopStateName();
            if (const auto* van = dynamic_cast<const KyFbiSkyVanStateMachineComponent*>(component))
                return van->GetTopStateName();
        }
        return nullptr;
    }

    // Every enemy of this machine's world: first sight, state changes, death
    // and leaving, each written once as it happens.
    void WatchEnemies()
    {
        std::map<int32_t, bool> present;
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < table->GetSlotCount(); ++index)
        {
            KyEntity* entity = table->Resolve(index);
            const char* top = entity != nullptr && entity->GetNetworkId() >= 0 ? TopStateOf(*entity) : nullptr;
            if (top == nullptr)
                continue;
            const int32_t id = entity->GetNetworkId();
            present[id] = true;
            auto found = m_enemies.find(id);
            if (found == m_enemies.end())
            {
                found = m_enemies.emplace(id, EnemySeen()).first;
                m_result << "enemy " << id << " " << entity->GetName().CStr() << "\n";
                WatchEntries(*entity, id, top);
            }
            const std::string state = top;
            if (!state.empty() && state != found->second.state)
            {
                found->second.state = state;
                m_result << "state " << id << " " << state << " " << Frames() << "\n";
            }
            if (m_onEnemy)
                m_onEnemy(*entity, top, m_result);
            if (!found->second.dead && !KyHealthUtils::IsAlive(entity->GetHandle()))
            {
                found->second.dead = true;
                m_result << "dead " << id << " " << Frames() << "\n";
            }
        }
        for (auto& [id, seen] : m_enemies)
            if (!seen.gone && present.find(id) == present.end())
            {
                seen.gone = true;
                m_result << "gone " << id << "\n";
            }
    }

    bool Step(const std::function<bool(int)>& hostScript)
    {
        IKyNet* net = m_session->GetNetworkSystem();
        KyGameUser* local = Local();
        if (m_host && m_left)
            return net->GetPlayerCount() == 0 || ++m_leftFrames > 120;
        // A joiner whose own script took it out of the session runs that
        // script on, with no player of its own, to the script's end.
        if (!m_host && m_left)
            return m_scriptDone || RunBothScript(Mission());
        if (!m_host && m_inLevel == 3 && net->GetPlayerCount() < 2)
        {
            m_result << "HOST LEFT\n";
            m_session->LeaveSession(0);
            return true;
        }
        if (local == nullptr || local->GetNetworkPlayer() == nullptr)
            return false;
        local->SetProfileReady(true);
        if (m_host)
            KySessionProcessReleaseJoiners(Users(), *m_session, [](KyGameUser*) { return false; });
        KyGameUser* remote = Users().GetRemoteGameUser(0);
        const bool joinerIn = remote != nullptr && remote->GetNetworkPlayer() != nullptr;
        const bool in = m_host ? joinerIn && !remote->IsOnHold() : !local->IsOnHold();
        if (!m_entered && in && m_host)
        {
            EnterLevel(kPendingMissionTutorial, m_level.seed);
            // The joiner follows into the level, as a joiner told of it would.
            std::ofstream(m_levelPath + ".tmp") << m_level.seed << "\n";
            std::rename((m_levelPath + ".tmp").c_str(), m_levelPath.c_str());
        }
        uint32_t hostSeed = 0;
        if (!m_entered && in && !m_host && (std::ifstream(m_levelPath) >> hostSeed))
            EnterLevel(kPendingMissionTutorial, hostSeed);
        KyRunMissionGameState* mission = Mission();
        const char* sub = mission != nullptr ? mission->GetSubStateName() : nullptr;
        if (sub != nullptr && m_lastSubState != sub)
        {
            m_lastSubState = sub;
            m_result << "mission " << sub << "\n";
        }
        if (m_bothScript && m_inLevel == 3)
            return RunBothScript(mission);
        if (mission == nullptr || !mission->IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
            return false;
        const uint8_t inLevel = mission->GetRunLevelState()->GetUsersInLevelMask();
        if (inLevel != m_inLevel)
        {
            m_result << "in level " << int(inLevel) << "\n";
            m_inLevel = inLevel;
        }
        // The players outlive the enemies' attacks: the level runs on to the end of the script.
        if (KyEntity* player = Player())
        {
            KyEntityMessage invincible(KyHash::Compute("DamageSetInvincibility"));
            invincible.SetArgument(10000.0f);
            player->HandleMessage(invincible);
        }
        WatchEnemies();
        if (m_watcher)
            m_watcher(m_result);
        if (!m_host || m_inLevel != 3)
            return false;
        if (!m_scriptDone)
        {
            m_scriptDone = hostScript(m_scriptFrames++);
            if (m_scriptDone)
                m_result << "SCRIPT DONE\n";
            return false;
        }
        if (++m_afterFrames > kCatchUpFrames)
        {
            m_result << "LEAVING\n";
            m_session->LeaveSession(0);
            m_left = true;
        }
        return false;
    }

    struct EnemySeen
    {
        std::string state;
        bool dead = false;
        bool gone = false;
    };

    bool m_host;
    std::ofstream& m_result;
    KySessionProcessMachine m_machine;
    KyEnemyProcessLevel m_level;
    std::string m_levelPath;
    KyOnlineTestMachine m_devices;
    PlatformUserManager m_platformUsers{m_devices.Source()};
    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyGameSessionManager* m_session = nullptr;
    std::map<int32_t, EnemySeen> m_enemies;
    bool m_hosting = false, m_profiled = false, m_entered = false;
    std::string m_lastSubState;
    bool m_scriptDone = false, m_left = false;
    uint8_t m_inLevel = 0;
    int m_scriptFrames = 0, m_afterFrames = 0, m_leftFrames = 0;

public:
    // A script for both machines in place of the host's: once both players
    // are in the level it runs on every frame, whatever the mission shows
    // next, with this machine's mission (null when none runs); the host
    // leaves a while after its script answers true, the joiner once the
    // host has gone.
    void SetBothScript(std::function<bool(int frame, KyRunMissionGameState* mission)> script)
    {
        m_bothScript = std::move(script);
    }
    // Whether the game's prompts and confirmation screens answer by
    // themselves (they do unless told otherwise).
    void SetAnswerPrompts(bool on) { m_start.SetAnswerPrompts(on); }
    // The joiner's script takes its player out of the session itself: from
    // now on it asks to join no more and its script runs on every frame.
    void LeaveOnItsOwn() { m_left = true; }
    // The host hosts a private session from its online popup and the joiner
    // joins it through its own popup by the host's join code, typed into the
    // code entry (the code's room is looked up in the parent's web service,
    // KyJoinCodeWebServiceServe), in place of an invitation to the room.
    void JoinByCodeThroughThePopups()
    {
        m_byCode = true;
        PlatformOnline::SetTicketKey("join-code-process-key");
        KyGameWebService::SetHost(std::getenv("KYSESSION_CHILD_WEB"), false);
    }

private:
    bool RunBothScript(KyRunMissionGameState* mission)
    {
        if (!m_scriptDone)
        {
            m_scriptDone = m_bothScript(m_scriptFrames++, mission);
            if (m_scriptDone)
                m_result << "SCRIPT DONE\n";
            return false;
        }
        if (m_host && ++m_afterFrames > kCatchUpFrames)
        {
            m_result << "LEAVING\n";
            m_session->LeaveSession(0);
            m_left = true;
        }
        return false;
    }

    std::function<bool(int, KyRunMissionGameState*)> m_bothScript;

    void OpenOnlinePopup(int32_t action)
    {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        auto* popup = dynamic_cast<KyOnlinePopupMenu*>(menus->FindRegisteredMenu("OnlinePopupMenu"));
        if (popup == nullptr)
        {
            m_result << "FAIL no online popup\n";
            return;
        }
        popup->SetRequestedAction(action);
        menus->PushMenu("OnlinePopupMenu");
    }
    // The host publishes its join code once it has one; the joiner opens
    // its popup on the code's entry once the code is there, and types it
    // once the entry has opened for editing.
    void FollowJoinCode()
    {
        const std::string codePath = m_levelPath.substr(0, m_levelPath.rfind('/')) + "/code.txt";
        if (m_host)
        {
            if (m_codeState == 0 && m_session->GetJoinCode() != 0)
            {
                std::ofstream(codePath + ".tmp") << m_session->GetJoinCode() << "\n";
                std::rename((codePath + ".tmp").c_str(), codePath.c_str());
                m_result << "hosted private " << (m_session->IsPrivateSession() ? "yes" : "no") << "\n";
                m_codeState = 1;
            }
            return;
        }
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        uint32_t number = 0;
        if (m_codeState == 0 && (std::ifstream(codePath) >> number) && number != 0)
        {
            KyGameSessionUtils::EncodeJoinCode(number, m_code);
            OpenOnlinePopup(KyOnlinePopupMenu::kActionJoinCode);
            m_codeState = 1;
        }
        m_entryFrames = menus->IsMenuActive("JoinCodePopupMenu") ? m_entryFrames + 1 : 0;
        auto* entry = dynamic_cast<KyTextInputMenu*>(menus->FindRegisteredMenu("JoinCodePopupMenu"));
        if (m_codeState == 1 && entry != nullptr && m_entryFrames > 2)
        {
            for (const char* c = m_code; *c != '\0'; ++c)
            {
                const char character[2] = {*c, '\0'};
                bool handled = false;
                entry->GetInput()->OnCharacter(character, &handled);
            }
            m_result << "typed " << entry->GetInput()->GetText() << "\n";
            entry->OnAcceptSelection(0);
            m_codeState = 2;
        }
    }
    // The first "joined" banner this machine shows, with the name on it.
    void WatchJoinedBanner()
    {
        KyNotificationQueue* queue = m_game->GetNotificationQueue();
        if (m_sawJoined || queue == nullptr)
            return;
        KyNotificationRecord joined;
        joined.SetPlayerJoined("");
        for (const KyNotificationMenu* banner : queue->GetBanners())
            if (std::strcmp(banner->GetRecord().m_message.CStr(), joined.m_message.CStr()) == 0)
            {
                m_result << "joined banner " << banner->GetRecord().m_playerName.CStr() << "\n";
                m_sawJoined = true;
                return;
            }
    }

    bool m_byCode = false, m_sawJoined = false;
    int m_codeState = 0, m_entryFrames = 0;
    char m_code[KyGameSessionUtils::kJoinCodeLength + 1] = {};

    // Every state an enemy body's stack puts on top, as it happens (a body
    // may pass through states within one tick, which the per-frame "state"
    // lines miss): "enter ID STATE ..." from its first sight on.
    struct EnteredWatch
    {
        std::ofstream* result = nullptr;
        int32_t id = -1;
    };
    static void OnEntered(void* context, const char* name)
    {
        const auto* watch = static_cast<const EnteredWatch*>(context);
        *watch->result << "enter " << watch->id << " " << name << " " << Frames() << "\n";
    }
    void WatchEntries(KyEntity& entity, int32_t id, const char* top)
    {
        for (KyComponentBase* component : entity.GetComponents())
            if (auto* machine = dynamic_cast<KyEnemyStateMachineComponent*>(component))
            {
                EnteredWatch& watch = m_enteredWatches[id];
                watch.result = &m_result;
                watch.id = id;
                OnEntered(&watch, top);
                machine->GetStateStack().SetTopWatcher(&OnEntered, &watch);
                return;
            }
    }
    std::map<int32_t, EnteredWatch> m_enteredWatches;

public:
    // Called on each machine for every enemy it watches, once a frame, with
    // the enemy's top state and the result file (a test's own lines beside
    // the enemy lines).
    using EnemyWatcher = std::function<void(const KyEntity& enemy, const char* top, std::ofstream& result)>;
    void WatchEachEnemy(EnemyWatcher watcher) { m_onEnemy = std::move(watcher); }
    // From now on the level's director makes no enemies of its own rolls.
    static void StopRegularSpawns()
    {
        KyEntityMessage noSpawns(KyHash::Compute("EnableRegularSpawns"));
        noSpawns.SetArgument(false);
        const auto* mission = static_cast<const KyRunMissionGameState*>(
            KyGameManager::GetInstance()->FindGameState(KyGameStateNames::kRunMission));
        if (KyEntity* utility = mission != nullptr ? mission->GetLevelManager()->GetUtilEntity() : nullptr)
            utility->HandleMessage(noSpawns);
    }
    // The agents the vehicles deliver come within the street's slots, which a
    // script that downs nobody never frees: the level's modifier gives the
    // street ten more.
    static void GiveTheStreetRoom()
    {
        const auto* mission = static_cast<const KyRunMissionGameState*>(
            KyGameManager::GetInstance()->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission != nullptr ? mission->GetLevelManager()->GetUtilEntity() : nullptr;
        if (auto* director = utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr)
        {
            KyLevelModifier roomier;
            roomier.statId = KyHash::Compute("modifysoftmaxenemycount");
            roomier.amountValue.i = 10;
            director->HandleApplyLevelModifierMessage(&roomier, true);
        }
    }
    // A hit of this machine's player on the victim (past the damage limiter).
    static void HitFromPlayer(const KyEntityHandle& victim, float damage, const Math::KyVector2& direction)
    {
        const KyEntity* player = Player();
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = victim;
        hit.attacker = player != nullptr ? player->GetHandle() : KyEntityHandle();
        hit.damage = damage;
        hit.direction = direction;
        hit.bypassDamageLimiter = true;
        KyDamageMessage::ApplyDamage(hit);
    }

private:
    EnemyWatcher m_onEnemy;

public:
    // Runs on both machines every frame in the level, after the enemies are
    // written, with this machine's result file: a test's own lines of what
    // it sees (where strikes land, what explodes).
    void SetWatcher(std::function<void(std::ofstream&)> watcher) { m_watcher = std::move(watcher); }

private:
    std::function<void(std::ofstream&)> m_watcher;
};

// What one machine's result file says of its enemies, by network id.
struct KyEnemyProcessSeen
{
    struct Enemy
    {
        std::string templateName;
        std::vector<std::string> states;
        int deaths = 0;
        bool gone = false;
        std::vector<std::string> entered;  // every state put on top ("enter" lines)
    };
    std::map<int32_t, Enemy> enemies;

    explicit KyEnemyProcessSeen(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream words(line);
            std::string kind;
            int32_t id = -1;
            words >> kind >> id;
            if (kind == "enemy")
                words >> enemies[id].templateName;
            else if (kind == "state")
            {
                std::string state;
                words >> state;
                enemies[id].states.push_back(state);
            }
            else if (kind == "dead")
                ++enemies[id].deaths;
            else if (kind == "gone")
                enemies[id].gone = true;
            else if (kind == "enter")
            {
                std::string state;
                words >> state;
                enemies[id].entered.push_back(state);
            }
        }
    }
    // The network id of the first enemy of the template; -1 when none.
    int32_t Find(const std::string& templateName) const
    {
        for (const auto& [id, enemy] : enemies)
            if (enemy.templateName == templateName)
                return id;
        return -1;
    }
};

inline std::string KyEnemyProcessJoined(const std::vector<std::string>& states)
{
    std::string joined;
    for (const std::string& state : states)
        joined += (joined.empty() ? "" : " ") + state;
    return joined;
}
