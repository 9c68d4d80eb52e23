#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/media/KySoundTypes.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyGameManager;
class KyGameOverridePackageLoader;
class KyGamePreferencesManager;
class KyGameSessionManagerBase;
class KyGameUserManagerBase;
class KyMultiLineScreenFontRenderDelegate;

// The first game state ("GSStartup"). While it runs the legal screens play (a
// screen that recommends a controller, then the logo movie) and, behind them,
// a fixed sequence of steps fills every design library and loads the
// animation files, fonts and sounds the game needs: most steps hand loader
// jobs to the resource creator's default queue and wait until that queue is
// idle before the next begins. It lasts at least five seconds (a delay job
// holds the queue). When the legal screens are over and every step is done it
// registers the menus, shows "TestSettingsMenu" and, once that has closed,
// changes to the front end. Game thread only.
class KyStartupGameState : public KyBaseEmptyState
{
public:
    // The loading steps; the numbers are those of the start-up log.
    static constexpr int32_t kStepNone = -1;
    static constexpr int32_t kStepRegisterMenus = 100;
    static constexpr int32_t kStepWaitForSettingsMenu = 101;
    // The shortest start-up, from step 0 to the front end.
    static constexpr double kMinimumSeconds = 5.0;

    enum LegalState : int32_t
    {
        kLegalIdle = -1,
        kLegalShowRecommend = 0,
        kLegalRecommendPlaying = 1,
        kLegalShowMovie = 2,
        kLegalMoviePlaying = 3,
        kLegalFinished = 4,
    };

    // The display node that draws the legal clip in the menu layer.
    class Background;

    KyStartupGameState(KyGameManager* game, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                       KyGamePreferencesManager* preferences);
    ~KyStartupGameState() override;
    KyStartupGameState(const KyStartupGameState&) = delete;
    KyStartupGameState& operator=(const KyStartupGameState&) = delete;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;

    int32_t GetStep() const { return m_step; }
    // True once the loading screen covers the start-up's last loads or a
    // long wait for the remote data (the legal screens ended before them).
    bool IsCoveringLastSteps() const { return m_coverShown; }
    int32_t GetLegalState() const { return m_legalState; }
    const KyMovieClipHandle& GetLegalClip() const { return m_legalClip; }
    // The two localised lines of the recommend screen (null before it shows).
    const KyMultiLineScreenFontRenderDelegate* GetRecommendText() const { return m_recommendText; }
    // The monotonic time (seconds) step 0 ran at.
    double GetStartSeconds() const { return m_startSeconds; }

    // The window's first frame, drawn on the window thread as the window
    // opens, before the game thread and the game's own set-up run: the first
    // legal screen, still. Loads the legal animation file on the calling
    // thread (a null renderer only loads it); the start-up state takes that
    // load over and keeps the same still up until the legal screens start.
    static void RenderFirstFrame(KyRenderer* renderer, float dt);

    // The animation files the game thread takes over once loaded, in order.
    static const char* const* GetClaimedAnimations(int32_t& count);
    // The step 3 animation jobs after "legal", in order.
    static const char* const* GetStartupAnimations(int32_t& count);

private:
    // One step of the loading sequence.
    void UpdateLoading();
    // One step of the legal screens.
    void UpdateLegalScreens(float dt);
    // The loading screen over the loads that outlast the legal screens.
    void CoverLastSteps();
    // At the change to the front end: the cover leaves, unless the front end
    // goes straight into a level: then the cover is up (shown now if need
    // be) and goes on over the wait for the player and the level's load.
    void EndLastStepsCover();
    void ShowSettingsMenuProgress(bool staying);
    // Shows a clip of the legal animation; false when the table has no such clip.
    bool ShowLegalClip(const char* name);
    // The logo movie with its sound; false when there is no movie clip.
    bool ShowLegalMovie();
    // The recommend screen's two lines, styled for the language.
    void ConfigureRecommendText();
    // While the recommend screen plays, the lines sit on its "recommendtext".
    void UpdateRecommendTextTarget();
    void DetachRecommendText();
    // False, with the start-up stopped, when the game requires its start-up
    // content and one of the animation files did not load.
    bool CheckRequiredAnimations(const char* const* names, int32_t count);
    // Ends the start-up and the program (status 1), naming the file.
    void StopStartup(const char* file);
    void QueueAnimation(const char* name);
    void ClaimAnimation(const char* name);
    // Stops the sounds, releases the clip and the animation file, takes the
    // background out of the menu layer.
    void ReleaseLegalScreens();
    void RegisterMenus();
    // The modifiers' ids go first: the boss objectives take theirs after them.
    void ValidateAndRegisterModifierIds();
    void RegisterBossObjectiveIds();
    static bool IsQueueIdle();

    KyGameManager* m_game;
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    KyGamePreferencesManager* m_preferences;
    KyGameOverridePackageLoader* m_overrideLoader = nullptr;
    int32_t m_step = kStepNone;
    int32_t m_legalState = kLegalIdle;
    KyMovieClipHandle m_legalClip;
    KySoundPlayHandle m_logoSound;
    KySoundPlayHandle m_recommendSound;
    KyMultiLineScreenFontRenderDelegate* m_recommendText = nullptr;
    double m_startSeconds = 0.0;
    KySmartPointer<Background> m_background;
    bool m_legalFileLoaded = false;
    bool m_coverShown = false;
    // The ticks step 101 has found the settings menu still open.
    int32_t m_settingsMenuTicks = 0;
};
