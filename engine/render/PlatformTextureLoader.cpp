/*
 * Turns image files into device textures. The bytes come from the resource manager or the storage
 * reader, CreateWithRetries makes the device image, and a first load is registered in the
 * reference table. LoadTextureFromFile asks the table first, then goes through ReadFile to
 * LoadTextureFromMemory; ReloadTextureFromFile shares ReadFile and CreateWithRetries but exchanges
 * the image inside an existing texture. Files are read before the renderer lock is taken.
 * CreateWithRetries needs that lock held by its caller when underLock is true, and returns with it
 * held again.
 */
#include "engine/render/PlatformTextureLoader.h"

#include <cstdio>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTexture.h"
#include "engine/resource/KyByteBuffer.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxImage.h"

namespace
{
const char* const kFromMemory = "PlatformTextureLoader::LoadTextureFromMemory";

bool EngineIsActive()
{
    // With no engine, or one of another type, the cast gives null and the application counts as
    // active, so ordinary creation failures use up tries instead of being waited out.
    const PlatformKyEngine* engine = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
    return engine == nullptr || engine->IsActive();
}

PlatformTextureLoader::ActiveQuery s_activeQuery = &EngineIsActive;

void Sleep(uint32_t milliseconds) { KyTimer::GetClock()->SleepMs(milliseconds); }
}  // namespace

// Null restores the default, so CreateWithRetries can call the pointer without testing it. The
// query is shared by all loaders.
void PlatformTextureLoader::SetActiveQuery(ActiveQuery query) { s_activeQuery = query ? query : &EngineIsActive; }

bool PlatformTextureLoader::ReadFile(const char* fileName, const char* folder, const char* function,
                                     KyByteBuffer& bytes, char* nameUsed, uint32_t nameSize)
{
    // Folder "ui" and file "a.dds" give ui\a.dds, or plain a.dds through storage. The name is
    // written before reading, so the caller has it for its messages and for registering. snprintf
    // cuts it to nameSize - 1 characters.
    if (m_loadThroughStorage)
        std::snprintf(nameUsed, nameSize, "%s", fileName != nullptr ? fileName : "");
    else
        std::snprintf(nameUsed, nameSize, "%s\\%s", folder != nullptr ? folder : "", fileName != nullptr ? fileName : "");
    bool read = false;
    if (m_loadThroughStorage)
        read = m_storageReader && m_storageReader(nameUsed, bytes);
    else
        read = KyResourceManager::GetInstance()->LoadResourceAsBinary(KyHash(nameUsed), bytes);
    // A read that reports success but leaves no data counts as a failure too, so callers can use
    // the bytes without a null test.
    if (!read || bytes.GetData() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to load file '%s'", nameUsed);
        bytes.Free();
        return false;
    }
    return true;
}

bool PlatformTextureLoader::CreateWithRetries(const char* name, const uint8_t* bytes, uint32_t count,
                                              bool underLock, uint32_t& deviceTexture, uint32_t& lastError)
{
    uint32_t failures = 0;
    deviceTexture = 0;
    // Only counted failures move this loop towards its end. The wait also follows the last one, so
    // giving up takes at least 10 x 250 ms = 2.5 s of sleeping.
    while (failures < kMaxFailures)
    {
        // Fetched anew on each try, because the device may appear or change during a wait. A null
        // device becomes kGfxErrNotAvailable, which is not counted, so the loop goes on until
        // there is one.
        PlatformGfxDevice* device = PlatformDirectX::GetDevice();
        PlatformGfxId texture = 0;
        const PlatformGfxResult result = device != nullptr
                                             ? PlatformGfxCreateTextureFromFileInMemory(device, bytes, count, texture)
                                             : kGfxErrNotAvailable;
        lastError = result;
        PlatformGfxSurfaceDesc desc;
        // Success also requires that level 0 can be described; both callers rely on this when they
        // repeat the query for the size.
        if (result == kGfxOk && device->GetLevelDesc(texture, 0, desc) == kGfxOk)
        {
            deviceTexture = texture;
            return true;
        }
        uint32_t delay = 250;
        if (result == kGfxOk)
        {
            if (underLock)
                m_renderer->Unlock();
            KyLog(kLogWarning, g_logChannelDefault, kFromMemory,
                  "failed to get level desc for texture - retry loading %s after HRESULT 0x%x", name, result);
            // This try did create a texture, so it is released before the next one makes another.
            device->ReleaseResource(texture);
            ++failures;
        }
        else
        {
            // Invalid data is tested first and counts without asking the query. An active
            // application that gets kGfxErrNotAvailable leaves failures unchanged and waits 1000
            // ms.
            const bool counted = result == kGfxErrInvalidData || (s_activeQuery() && result != kGfxErrNotAvailable);
            if (counted)
                ++failures;
            else
                delay = 1000;
            if (underLock)
                m_renderer->Unlock();
            KyLog(kLogWarning, g_logChannelDefault, kFromMemory, "retry loading %s after HRESULT 0x%x", name, result);
        }
        Sleep(delay);
        // Taken again even after the last failure, so the caller unlocks the same way on both
        // outcomes.
        if (underLock)
            m_renderer->Lock();
    }
    return false;
}

bool PlatformTextureLoader::LoadTextureFromFile(const char* fileName, const char* folder, KyTextureHandle& handle)
{
    // The table is asked for the name the texture is filed under, so that a
    // loaded file is found again.
    char name[512];
    // These formats must match those in ReadFile, which writes the same buffer again. If they
    // differed, the table would be asked for one name and the texture registered under another.
    if (m_loadThroughStorage)
        std::snprintf(name, sizeof(name), "%s", fileName != nullptr ? fileName : "");
    else
        std::snprintf(name, sizeof(name), "%s\\%s", folder != nullptr ? folder : "", fileName != nullptr ? fileName : "");
    KyTextureReferenceTable* table = KyTextureReferenceTable::GetInstance();
    if (table->Contains(name))
    {
        handle = table->FindHandle(name);
        return true;
    }
    KyByteBuffer bytes;
    if (!ReadFile(fileName, folder, "PlatformTextureLoader::LoadTextureFromFile", bytes, name, sizeof(name)))
        return false;
    return LoadTextureFromMemory(name, bytes.GetData(), bytes.GetSize(), handle);
}

bool PlatformTextureLoader::LoadTextureFromMemory(const char* name, const uint8_t* bytes, uint32_t count,
                                                  KyTextureHandle& handle)
{
    const char* shown = name != nullptr ? name : "";
    KyTexture* created = m_renderer != nullptr ? m_renderer->CreateTexture() : nullptr;
    PlatformTexture* texture = dynamic_cast<PlatformTexture*>(created);
    if (texture == nullptr)
    {
        // Here created is either null, which delete ignores, or a texture of another type that no
        // smart pointer holds yet.
        delete created;
        KyLog(kLogError, g_logChannelDefault, kFromMemory, "failed to allocate KyTexture for '%s'", shown);
        return false;
    }
    // Keeps the texture referenced until the function returns, on the failure path as well.
    KySmartPointer<KyTexture> keep(texture);
    m_renderer->Lock();
    uint32_t deviceTexture = 0;
    uint32_t lastError = 0;
    if (!CreateWithRetries(shown, bytes, count, true, deviceTexture, lastError))
    {
        KyLog(kLogError, g_logChannelDefault, kFromMemory,
              "failed to load via D3DXCreateTextureFromFile for '%s' (HRESULT 0x%x)", shown, lastError);
        m_renderer->Unlock();
        return false;
    }
    PlatformGfxSurfaceDesc desc;
    PlatformDirectX::GetDevice()->GetLevelDesc(deviceTexture, 0, desc);
    texture->SetName(shown);
    texture->SetD3DTexture(deviceTexture);
    texture->SetSize(desc.m_width, desc.m_height);
    texture->SetLoaded(true);
    // Registered while the lock is still held and after image, size and loaded flag are set, so
    // the table receives a finished texture.
    const bool registered = KyTextureReferenceTable::GetInstance()->Register(shown, texture, handle);
    m_renderer->Unlock();
    return registered;
}

bool PlatformTextureLoader::ReloadTextureFromFile(const char* fileName, const char* folder,
                                                  const KyTextureHandle& handle)
{
    // The reference keeps the texture alive during the read and the retries, even if other holders
    // let go meanwhile.
    KySmartPointer<KyTexture> held(handle.Get());
    PlatformTexture* texture = dynamic_cast<PlatformTexture*>(held.Get());
    if (texture == nullptr)
        return false;
    char name[512];
    KyByteBuffer bytes;
    if (!ReadFile(fileName, folder, "PlatformTextureLoader::ReloadTextureFromFile", bytes, name, sizeof(name)))
        return false;
    // Under the renderer lock as a first load is: a reload on a worker waits
    // for the frame being drawn rather than replacing its image mid-frame.
    KyScopedLock lock(m_renderer != nullptr ? &m_renderer->GetLock() : nullptr);
    uint32_t deviceTexture = 0;
    uint32_t lastError = 0;
    // underLock follows the same test as the scoped lock above: without a renderer there is no
    // lock, and CreateWithRetries must not call Unlock on it.
    if (!CreateWithRetries(name, bytes.GetData(), bytes.GetSize(), m_renderer != nullptr, deviceTexture, lastError))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformTextureLoader::ReloadTextureFromFile",
              "failed to load via D3DXCreateTextureFromFile for '%s' HRESULT=0x%x", name, lastError);
        return false;
    }
    PlatformGfxSurfaceDesc desc;
    PlatformDirectX::GetDevice()->GetLevelDesc(deviceTexture, 0, desc);
    // The texture is untouched up to here, which is how a failed reload keeps the old image. It is
    // marked as not loaded while image, name and size change, and loaded again once they agree.
    texture->SetLoaded(false);
    texture->SetD3DTexture(deviceTexture);
    texture->SetName(name);
    texture->SetSize(desc.m_width, desc.m_height);
    texture->SetLoaded(true);
    return true;
}
