#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/IKyParticleClip.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyFlashMovieClip;
class KyMovieClipObject;
class KyRenderer;
struct KyParticleExportedClip;

// A particle's clip as the animation runtime plays it: a new instance of an
// exported clip, held through a movie-clip handle, on a movie-clip node that
// lives in world units. Made and taken back by KyParticleSpriteClipFactory.
class KyParticleSpriteClip final : public IKyParticleClip
{
public:
    KyDisplayNodeObject* GetNode() override;
    uint32_t GetFrameCount() const override;
    uint32_t GetFrameNumberFromLabel(const char* label) const override;
    void GotoAndStop(uint32_t frame) override;
    void Play() override;
    void SetPlayMode(uint32_t mode) override;
    void AddTargetPath(const char* path) override;
    bool InstanceGotoFrame(const char* path, uint32_t frame, bool play) override;
    bool SubClipGotoFrame(const char* path, uint32_t frame, bool stopNested, bool pathIsExportName) override;
    bool GetBounds(Math::KyAABB& bounds) override;
    void SetPalette(uint32_t paletteGroupKey, uint32_t paletteKey) override;
    void SetStencilState(int32_t stencilStateIndex) override;

    KyMovieClipObject* GetClipNode() const { return m_node; }
    const KyMovieClipHandle& GetHandle() const { return m_handle; }

private:
    friend class KyParticleSpriteClipFactory;

    KyMovieClipHandle m_handle;
    KyMovieClipObject* m_node = nullptr;  // kept alive by the handle's table slot
    // The exported clip the node's clip is an instance of, in the factory's
    // record of it at that generation.
    KyParticleExportedClip* m_exported = nullptr;
    uint32_t m_generation = 0;
};

// Makes particle clips from the exported clips of the loaded animation files.
// Clip wrappers are recycled, so a particle's only allocation is its clip
// instance. A clip taken back at once keeps its node, the node's slot in the
// clip instance table and, where it can, its animation instance: the node is
// reset to the state of a new one and the instance's tree to that of an
// untouched instance of the same exported clip kept for the purpose, and the
// next particle of that exported clip takes it as it stands; a tree that
// cannot be reset so (its file placed other characters) is dropped and the
// node given a new instance. Spawning takes no table lock and no name lookup:
// exported clips are looked up once per name, and again once their file was
// unloaded. Clips released deferred go to the movie-clip handles' deferred
// list: hidden at once, out of the tree at its next flush, which the game
// runs once per tick outside any walk of the display tree. The factory holds
// their nodes meanwhile and, once the flush let go of them, keeps them as it
// keeps a clip taken back at once (a full particle pool hands its oldest
// particles over every tick, and their clips would otherwise be made anew).
// Game thread only.
class KyParticleSpriteClipFactory final : public IKyParticleClipFactory
{
public:
    // The renderer names the silhouette stencil state; without one there is
    // none. Turns the handles' deferred list on when nothing has yet: without
    // it a deferred clip would neither hide nor ever leave the tree.
    explicit KyParticleSpriteClipFactory(KyRenderer* renderer = nullptr);
    ~KyParticleSpriteClipFactory() override;
    KyParticleSpriteClipFactory(const KyParticleSpriteClipFactory&) = delete;
    KyParticleSpriteClipFactory& operator=(const KyParticleSpriteClipFactory&) = delete;

    IKyParticleClip* NewMovieClip(const char* assetName) override;
    void Release(IKyParticleClip* clip) override;
    void ReleaseDeferred(IKyParticleClip* clip) override;
    int32_t GetSilhouetteStencilState() const override;

    // Lets go of the clips kept for exported clips whose file was unloaded
    // (the game's tick asks, so that they do not wait for their name), then
    // keeps the nodes of the clips released deferred that a flush has taken
    // out of the tree since (the tick asks after its flush).
    void DropUnloaded();

    // On by default: the nodes of clips released deferred are kept once the
    // flush let go of them. Off, they go with the flush and the next clips
    // are made anew (how the factory took them back before; a benchmark's
    // reference).
    void SetKeepReleasedDeferred(bool keep) { m_keepReleasedDeferred = keep; }

    uint32_t GetLiveCount() const { return m_live; }
    // Nodes kept for the next clips, with their reset instance or without one.
    uint32_t GetPooledCount() const { return m_pooledCount; }
    // Nodes kept at most: as many as a full pool's particles
    // (KyParticleManager::kParticlePoolSize).
    static constexpr uint32_t kKeptNodes = 2048;
    // Wrappers made with the factory, one for each particle of a full pool
    // and one for each node kept beside them, so that play takes wrappers
    // without allocating; a clip beyond them gets a wrapper of its own.
    static constexpr uint32_t kPreparedWrappers = 2 * kKeptNodes;

private:
    KyParticleSpriteClip* TakeWrapper();
    void ReleaseNow(KyParticleSpriteClip* clip);
    // The exported clip of the name; null (logged) when there is none.
    KyParticleExportedClip* FindExported(const char* assetName);
    KyParticleExportedClip* LookUpExported(const char* assetName);
    // A new node with an instance of the clip, in a table slot, on a wrapper; null (logged) on failure.
    KyParticleSpriteClip* MakeClip(KyParticleExportedClip& exported);
    // A kept node for the exported clip, its own reset instance or none; null when none is kept.
    KyParticleSpriteClip* TakeKept(KyParticleExportedClip& exported);
    // Lets go of the nodes kept with their instances of the exported clip and of its untouched instance.
    void DropKept(KyParticleExportedClip& exported);
    void FreeWrapper(KyParticleSpriteClip* clip);
    // Resets the node, out of the tree, in the table's slot of the wrapper,
    // and keeps it with the exported clip it was made of (when it is still
    // the current one) or bare.
    void Keep(KyParticleSpriteClip* clip, KyParticleExportedClip* exported, uint32_t generation);
    // Keeps the nodes of the clips released deferred that the handles' flush
    // let go of; lets go of those someone else still holds.
    void KeepFlushed();

    // A clip released deferred: its node, held until the handles' flush let
    // go of its slot, with the slot's handle and what it was made of.
    struct Leaving
    {
        KySmartPointer<KyMovieClipObject> m_node;
        KyMovieClipHandle m_handle;
        KyParticleExportedClip* m_exported = nullptr;
        uint32_t m_generation = 0;
    };

    KyRenderer* m_renderer;
    std::unique_ptr<KyParticleSpriteClip[]> m_prepared;              // kPreparedWrappers of them
    std::vector<std::unique_ptr<KyParticleSpriteClip>> m_wrappers;  // every wrapper made beyond them
    std::vector<KyParticleSpriteClip*> m_free;                      // wrappers without a node
    std::vector<KyParticleSpriteClip*> m_bare;                      // wrappers with a reset node without a clip
    std::vector<Leaving> m_leaving;                                  // released deferred, not yet kept
    std::unordered_map<std::string, std::unique_ptr<KyParticleExportedClip>> m_exported;
    // By the hash of the name (checked against it); the last few asked for
    // first, by their names. Callers' name strings do not stay put: each
    // effect holds a copy of its template.
    std::unordered_map<uint32_t, KyParticleExportedClip*> m_exportedByHash;
    static constexpr uint32_t kRecentNames = 8;
    KyParticleExportedClip* m_recent[kRecentNames] = {};
    uint32_t m_nextRecent = 0;
    uint32_t m_pooledCount = 0;
    uint32_t m_live = 0;
    bool m_keepReleasedDeferred = true;
};
