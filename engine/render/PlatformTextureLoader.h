#pragma once

#include <cstdint>
#include <functional>

class KyByteBuffer;
class KyTextureHandle;
class PlatformRenderer;
class PlatformTexture;

// Loads image files into device textures and files them in the texture
// reference table under the name they were read by. Runs on worker threads as
// well as on the game thread: device texture creation (first loads and
// reloads) is serialised by the renderer lock, which a frame holds while it
// is drawn, so a load waits for the frame instead of failing; the lock is let
// go while a failed creation waits to retry.
//
// Retries: a failed creation waits 250 ms and counts while the application is
// active and the device answered something other than "not available";
// otherwise it waits a second without counting. Ten counted failures give up.
// Files that are no image count always, so a broken file cannot keep an
// inactive application retrying forever.
class PlatformTextureLoader
{
public:
    static constexpr uint32_t kMaxFailures = 10;

    // Reads a file through the storage layer, when the loader is told to.
    using StorageReader = std::function<bool(const char* name, KyByteBuffer& bytes)>;
    using ActiveQuery = bool (*)();

    explicit PlatformTextureLoader(PlatformRenderer* renderer) : m_renderer(renderer) {}

    // folder + "\" + file name through the resource manager (or the file name
    // through storage). True without loading when a texture of that name is
    // already filed.
    bool LoadTextureFromFile(const char* fileName, const char* folder, KyTextureHandle& handle);
    bool LoadTextureFromMemory(const char* name, const uint8_t* bytes, uint32_t count, KyTextureHandle& handle);
    // Replaces the image of the texture the handle names; the old image stays
    // when loading fails.
    bool ReloadTextureFromFile(const char* fileName, const char* folder, const KyTextureHandle& handle);

    void SetLoadThroughStorage(bool enabled) { m_loadThroughStorage = enabled; }
    bool IsLoadThroughStorage() const { return m_loadThroughStorage; }
    void SetStorageReader(StorageReader reader) { m_storageReader = std::move(reader); }
    // Whether the application has the focus (the engine's active flag by default).
    static void SetActiveQuery(ActiveQuery query);

private:
    // Reads the file's bytes and the name they are filed under; logs failures.
    bool ReadFile(const char* fileName, const char* folder, const char* function, KyByteBuffer& bytes,
                  char* nameUsed, uint32_t nameSize);
    // Creates a device image, retrying as described above; false after the
    // last counted failure (logged with lastError by the caller).
    bool CreateWithRetries(const char* name, const uint8_t* bytes, uint32_t count, bool underLock,
                           uint32_t& deviceTexture, uint32_t& lastError);

    PlatformRenderer* m_renderer;
    bool m_loadThroughStorage = false;
    StorageReader m_storageReader;
};
