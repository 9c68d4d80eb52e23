#pragma once

#include <string>
#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "game/level/IKyLevelAudio.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace KyLevelTest
{
// Real graphics for the prefab entities MakePlaneRoot builds: while one is
// alive, every prefab gets a graphic component whose clip holds one shape
// covering the prefab's chunk, sized in pixels so that it measures the chunk's
// width and height in world units once drawn. Without one the prefabs have no
// graphics. Create it after the entity manager and destroy it after the
// entities (and the level holding them) are gone.
class ChunkGraphics
{
public:
    ChunkGraphics()
    {
        m_clips.Init();
        s_active = this;
    }
    ~ChunkGraphics()
    {
        s_active = nullptr;
        m_clips.Shutdown();
    }
    ChunkGraphics(const ChunkGraphics&) = delete;
    ChunkGraphics& operator=(const ChunkGraphics&) = delete;

    static ChunkGraphics* Active() { return s_active; }

    // The export name of a clip holding a width x height world-unit box with
    // its top left corner at the clip's origin; made on first use.
    std::string BoxClip(float width, float height)
    {
        const std::string name = "chunkbox_" + std::to_string(int(width * 1000.0f)) + "_" +
                                 std::to_string(int(height * 1000.0f));
        for (const std::string& made : m_made)
            if (made == name)
                return name;
        const float pixels = 1.0f / KyEngine::GetPixelToWorld();
        const uint16_t shape = m_nextId++;
        const uint16_t sprite = m_nextId++;
        m_clips.Shape(shape, width * pixels, height * pixels);
        m_clips.Sprite(sprite, 1, {{shape, ""}});
        m_clips.Export(name.c_str(), sprite);
        m_made.push_back(name);
        return name;
    }

    // Gives the entity a graphic component showing the box clip.
    void AddBox(KyEntity* entity, float width, float height)
    {
        auto* graphic = new KyGraphicComponent();
        entity->AddComponent(graphic);
        graphic->SetGraphicName(BoxClip(width, height).c_str());
        graphic->CreateGraphic();
    }

    KyClipTestBuilder m_clips;

private:
    static inline ChunkGraphics* s_active = nullptr;
    std::vector<std::string> m_made;
    uint16_t m_nextId = 1;
};

// What a chunk creator job hands the level for one plane: a node with one
// chunk entity per chunk, chunk i at x = i x width, each holding the given
// number of prefab entities; with ChunkGraphics alive their graphics cover
// the chunk.
inline KySmartPointer<KyDisplayNodeObject> MakePlaneRoot(int32_t chunks, float width, int32_t prefabsPerChunk = 1,
                                                         float height = 10.0f)
{
    KySmartPointer<KyDisplayNodeObject> root(new KyDisplayNodeObject());
    for (int32_t i = 0; i < chunks; ++i)
    {
        KyEntity* chunk = new KyEntity();
        chunk->SetPosition(float(i) * width, 0.0f);
        auto* component = static_cast<KyLevelChunkComponent*>(KyLevelChunkComponent::Create());
        KyLevelChunkInfo info;
        info.chunkIndex = i;
        info.chunkName.Format("chunk%d", i);
        info.bounds = KyBounds2D{0.0f, 0.0f, width, height, true};
        info.positionX = float(i) * width;
        component->SetChunkInfo(info);
        chunk->AddComponent(component);
        for (int32_t p = 0; p < prefabsPerChunk; ++p)
        {
            KyLevelPrefabEntity* prefab = new KyLevelPrefabEntity();
            chunk->AddChild(prefab, p);
            if (ChunkGraphics* graphics = ChunkGraphics::Active())
                graphics->AddBox(prefab, width, height);
        }
        root->AddChild(chunk, i);
    }
    return root;
}

// Records what the level asks of the audio side.
class FakeLevelAudio : public IKyLevelAudio
{
public:
    bool HasSoundTrack() const override { return true; }
    void SetGameplayPlaylist(const char* name) override { m_calls.push_back(std::string("playlist ") + name); }
    void SetPlaylistBossIndex(int32_t index) override { m_calls.push_back("boss " + std::to_string(index)); }
    bool IsGameplayMusicPlaying() const override { return m_musicPlaying; }
    void PlayGameplayMusic() override
    {
        m_calls.push_back("play");
        m_musicPlaying = true;
    }
    const char* GetCurrentSongName() const override { return m_song.c_str(); }
    void AdvanceGameplayPlaylist(const char* name) override { m_calls.push_back(std::string("advance ") + name); }
    void StopAllMusic(float) override { m_calls.push_back("stopmusic"); }
    void SetMusicParameter(const char* name, float value) override
    {
        m_calls.push_back(std::string("param ") + name + " " + std::to_string(int(value)));
    }
    bool HasAmbientAudio() const override { return true; }
    const char* PickSoundInBank(const char* bank) override
    {
        m_picked = std::string(bank) + ".1";
        return m_picked.c_str();
    }
    Handle PlayManagedSound(const char* sound) override
    {
        m_calls.push_back(std::string("ambient ") + sound);
        m_playing = true;
        return Handle{3, 7};
    }
    bool IsSoundPlaying(const Handle&) const override { return m_playing; }
    void StopSound(const Handle&) override
    {
        m_calls.push_back("stopsound");
        m_playing = false;
    }
    bool SetSoundParameter(const Handle&, const char* name, float value) override
    {
        m_calls.push_back(std::string("soundparam ") + name + " " + std::to_string(int(value)));
        return m_acceptParameters;
    }

    std::vector<std::string> m_calls;
    std::string m_song = "song1";
    std::string m_picked;
    bool m_musicPlaying = false;
    bool m_playing = false;
    bool m_acceptParameters = true;
};
}  // namespace KyLevelTest
