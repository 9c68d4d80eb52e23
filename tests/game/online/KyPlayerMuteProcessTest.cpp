// Two games as separate processes on 127.0.0.1 through the UDP transport,
// each talking into its microphone (a tone). The joiner hears the host, then
// opens the players page, picks the host's player and mutes him on the
// player page: from then on the host's voice is dropped on the joiner, and
// leaving the page writes the host's online id as a "muteduser" into the
// joiner's system preferences file, which reads back. The test program runs
// itself as each machine.
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/PlatformKyNetVoice.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/storage/KySystemPreferences.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/menus/options/KyOptionsPlayersPages.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "platform/online/PlatformOnlineVoice.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/online/KySessionProcessSupport.h"
#include "tests/net/KyNetVoiceTone.h"

namespace
{
constexpr int kMuteProcessMaxFrames = 3000;   // about 30 s of 10 ms frames
constexpr uint32_t kHeardBytes = 1500;        // the host's voice was heard
constexpr int kMutedFrames = 150;             // how long the joiner listens after the mute
constexpr float kMenuDt = 1.0f / 60.0f;

// The joiner's options pages, made as the game registers them, with the
// shipped menu clips and a storage manager writing into the machine's folder.
class MutePages
{
public:
    MutePages(KyGameUserManager& users, KyGameSessionManager& session, const std::string& folder)
        : m_storage(folder.c_str(), "")
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::Load();
        m_preferences.SetManagers(&session);
        m_menus = KyMenuManager::GetInstance();
        KyGameMenuUtils::RegisterRootMenus(&users, nullptr);
        KyOptionsServices services;
        services.m_menus = m_menus;
        services.m_users = &session;
        services.m_preferences = &m_preferences;
        m_players = new KyOptionsPlayersMenu(&users, nullptr, services);
        m_player = new KyOptionsPlayerMenu(&users, nullptr, services);
        m_menus->RegisterMenu("PlayersMenu", m_players, 1);
        m_menus->RegisterMenu("PlayerMenu", m_player, 1);
    }
    ~MutePages()
    {
        m_preferences.SetManagers(nullptr);
        KyMenuManager::DestroyInstance();
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    void Tick() { m_menus->Tick(kMenuDt); }
    std::string SystemFile() const
    {
        std::string path = std::string(KyGamePreferencesManager::kSaveFolder) + "\\" +
                           KyGamePreferencesManager::kSystemFileName;
        return KySessionProcessReadFile(
            const_cast<PlatformStorageManager&>(m_storage).GetFullPath(path.c_str(), kStorageLocationUserData).CStr());
    }

    PlatformStorageManager m_storage;
    KyGamePreferencesManager m_preferences;
    KyMenuManager* m_menus = nullptr;
    KyOptionsPlayersMenu* m_players = nullptr;
    KyOptionsPlayerMenu* m_player = nullptr;
};

int MuteProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KyNetVoiceTone tone;
        tone.frequency = host ? 440.0 : 660.0;
        PlatformOnlineVoice::SetCaptureSource(&KyNetVoiceTone::Capture, &tone);
        PlatformKyNetVoice::SetVoiceEnabled(true);
        PlatformKyNetVoice::SetPushToTalk(false);
        KySessionProcessGame machine(host, result);
        machine.BeforeSession([&tone] { tone.ready += 110; });
        std::unique_ptr<MutePages> pages;
        int step = 0;
        int mutedFrame = 0;
        uint64_t hostId = 0;
        uint64_t hostMachine = 0;
        uint32_t bytesAtMute = 0;
        exitCode = machine.Run(kMuteProcessMaxFrames, [&](int frame, KyGameUser&) {
            if (host)
                return false;  // the host talks until the joiner has gone
            PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance();
            KyGameUser* remote = machine.Users().GetRemoteGameUser(0);
            if (voice == nullptr || remote == nullptr || remote->GetNetworkPlayer() == nullptr || remote->IsOnHold())
                return false;
            hostId = remote->GetNetworkPlayer()->GetOnlineId();
            hostMachine = remote->GetNetworkPlayer()->GetMemberId();
            const uint32_t heard = voice->GetReceivedVoiceBytes(hostMachine);
            if (pages != nullptr)
                pages->Tick();
            switch (step)
            {
            case 0:  // hear the host, then open the players page
                if (heard < kHeardBytes)
                    return false;
                result << "heard host\n";
                pages = std::make_unique<MutePages>(machine.Users(), machine.Session(),
                                                    std::getenv("KYSESSION_CHILD_FOLDER"));
                pages->m_menus->PushMenu("PlayersMenu");
                pages->Tick();
                result << "rows";
                for (int32_t i = 0; i < KyOptionsPlayersMenu::kRowCount; ++i)
                    if (pages->m_players->GetRow(i).m_button->IsVisible())
                        result << " " << (pages->m_players->GetRow(i).m_onlineId == hostId ? "host" : "other");
                result << "\n";
                // The first row is focused: the controlling user accepts it.
                pages->m_players->GetRow(0).m_button->OnAcceptSelection(0);
                step = 1;
                return false;
            case 1:  // the player page shows the host: accept its mute toggle
                if (!pages->m_menus->IsMenuOnTop("PlayerMenu"))
                    return false;
                result << "player page " << (pages->m_player->GetPlayerId() == hostId ? "host" : "other") << "\n";
                pages->m_player->GetList()->FocusItem(pages->m_player->GetMuteToggle(), 0);
                pages->m_player->GetMuteToggle()->OnAcceptSelection(0);
                step = 2;
                return false;
            case 2:  // once muted, listen a while
                if (!remote->GetNetworkPlayer()->IsMuted())
                    return false;
                result << "muted toggle " << pages->m_player->GetMuteToggle()->GetValue() << "\n";
                bytesAtMute = heard;
                mutedFrame = frame;
                step = 3;
                return false;
            case 3:  // nothing more of the host's voice is taken; leave the page
                if (frame - mutedFrame < kMutedFrames)
                    return false;
                result << "heard after mute " << (heard - bytesAtMute) << "\n";
                pages->m_player->OnBack(0);
                step = 4;
                return false;
            default:  // the system preferences are written: read them back
            {
                const std::string text = pages->SystemFile();
                if (pages->m_storage.GetState() != 0 || text.find("muteduser") == std::string::npos)
                    return false;
                KyGamePreferencesManager reader;
                const bool read = reader.LoadSystemPreferencesXMLFromBuffer(text.c_str(), int32_t(text.size()));
                result << "file muted host " << (read && reader.GetSystemPreferences().m_mutedUsers.count(hostId))
                       << "\n";
                pages.reset();
                return machine.Leave();
            }
            }
        });
    }
    PlatformOnlineVoice::Reset();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyPlayerMuteProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&MuteProcessChild))
        GTEST_SKIP() << "runs only as a child of KyPlayerMuteProcess.TheJoinerMutesTheHostsPlayerAndHisVoiceIsDropped";
}

TEST(KyPlayerMuteProcess, TheJoinerMutesTheHostsPlayerAndHisVoiceIsDropped)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyPlayerMuteProcessChild.Run", codes, results);
    const std::string& joiner = results[1];
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << joiner;
    EXPECT_NE(joiner.find("heard host\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("rows host\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("player page host\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("muted toggle 1\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("heard after mute 0\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("file muted host 1\n"), std::string::npos) << joiner;
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
}
