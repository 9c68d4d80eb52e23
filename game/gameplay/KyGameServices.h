#pragma once

class KyGameObjectiveManager;

// The managers of later game subsystems that the gameplay utilities and the
// message senders reach. Each may be null; a caller then returns at once or
// gives its neutral result. The owners (the game manager, the session layer,
// tests) set and clear them; nothing here owns them. Game thread only.
struct KyGameServices
{
    KyGameObjectiveManager* m_objectiveManager = nullptr;

    static KyGameServices& Get();
};
