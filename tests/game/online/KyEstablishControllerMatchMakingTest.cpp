// The controller prompt's drop question while matchmaking is busy: the drop
// is refused with the menus' refusal sound and the user stays; once
// matchmaking rests the same answer drops the user.
#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"
#include "tests/game/online/KySessionOperationTestSupport.h"
#include "tools/KySoundWriter.h"

namespace
{
using MM = KyGameSessionMatchMaking;

// Runs a real menu manager and a headless audio manager on top of the session fixture, so a
// refusal is seen as a sound that started and a drop as a user without a platform user.
class EstablishControllerMatchMakingTest : public KySessionOperationFixture
{
protected:
    void SetUp() override
    {
        KySessionOperationFixture::SetUp();
        // Menu items are entities: without table slots they are never
        // released and their parent and child links keep each other.
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        // A manager left by an earlier test may still hold its own resources. The sound file must
        // exist before the scan, and the scan must come before the sound is registered by file
        // name.
        KyResourceManager::DestroyInstance();
        m_data.Write("sounds/cannot.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 16384), 48000));
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        KyAudioManager* audio = KyLevelAudioTest::StartHeadlessAudio();
        ASSERT_NE(audio, nullptr);
        // The id returned here is what the observer reports when the sound starts, so it is kept
        // to tell the refusal from other menu sounds.
        m_refusal = audio->RegisterSound(KyMenuUtils::GetMenuSoundName(KyMenuUtils::kSoundRefused), "cannot.wav", 0,
                                         false, false, false, false);
        audio->AddSoundStartedObserver(this, &Started);
        m_menus = KyMenuManager::GetInstance();
        m_menu = new KyGameMenuEstablishController(&m_users, nullptr, m_menus, &m_session);
        ASSERT_TRUE(m_menus->RegisterMenu("ErrorControllerRemovedMenu", m_menu, 2));
        m_user = m_users.GetLocalGameUserIncludingOnHold(0);
    }
    void TearDown() override
    {
        // The menus go first, then the entities they left pending, and the audio and resources
        // after both, since the menus were set up on top of them.
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyLevelAudioTest::StopAudio();
        KyResourceManager::DestroyInstance();
        KySessionOperationFixture::TearDown();
    }
    // Plain static callback: self is the fixture given to AddSoundStartedObserver. Starts are
    // recorded in order, whatever the sound.
    static void Started(void* self, uint32_t id, KySoundPlayHandle, bool)
    {
        static_cast<EstablishControllerMatchMakingTest*>(self)->m_started.push_back(id);
    }
    // The prompt about the first user, on its drop question.
    void AskToDrop()
    {
        m_menu->Setup(m_user, nullptr, 0, this);
        m_menus->PushMenu("ErrorControllerRemovedMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
        // Back is pressed once the intro is done; on the first page it turns the prompt into the
        // drop question instead of closing it.
        ASSERT_TRUE(m_menu->IsIntroDone());
        ASSERT_TRUE(m_menu->OnBack(0));
        ASSERT_EQ(m_menu->GetKind(), KyGameMenuEstablishController::kKindConfirmDrop);
    }
    int Refusals() const { return int(std::count(m_started.begin(), m_started.end(), m_refusal)); }

    KyTempFolder m_data;
    uint32_t m_refusal = kNoSound;
    std::vector<uint32_t> m_started;
    KyMenuManager* m_menus = nullptr;
    KyGameMenuEstablishController* m_menu = nullptr;
    KyGameUser* m_user = nullptr;
};
}  // namespace

TEST_F(EstablishControllerMatchMakingTest, ADropWhileMatchMakingIsBusyIsRefusedWithTheRefusalSound)
{
    // Nothing found: matchmaking leaves, then hosts (states 10, 3, 4).
    ASSERT_TRUE(m_matchMaking->StartSessionMatchMaking(SearchParams(true)));
    Tick();
    CompleteSearch(0);
    Tick();
    AskToDrop();
    std::vector<int32_t> busy;
    // The state is read before the answer and Tick comes last, so the three passes see three
    // successive states. Refusals must be frame + 1: 1, 2, 3, one new sound for each refused
    // answer.
    for (int frame = 0; frame < 3; ++frame)
    {
        const int32_t state = State();
        busy.push_back(state);
        EXPECT_TRUE(m_menu->OnAcceptSelection(0)) << state;
        EXPECT_EQ(Refusals(), frame + 1) << state;
        EXPECT_NE(m_user->GetPlatformUser(), nullptr) << "the user stays: " << state;
        EXPECT_FALSE(m_menu->IsClosing()) << state;
        Tick();
    }
    EXPECT_EQ(busy, std::vector<int32_t>({MM::kSessionMatchMakingLeavingBeforeStartingState,
                                          MM::kSessionMatchMakingStartHostingState,
                                          MM::kSessionMatchMakingWaitHostingState}));
    // Hosted: connected, the drop goes through.
    m_net.EnterLobby();
    Tick();
    ASSERT_EQ(State(), MM::kSessionMatchMakingConnectedState);
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    // Still three from the loop: an accepted drop plays no refusal.
    EXPECT_EQ(Refusals(), 3);
    EXPECT_EQ(m_user->GetPlatformUser(), nullptr) << "dropped";
    EXPECT_TRUE(m_menu->IsClosing());
}
