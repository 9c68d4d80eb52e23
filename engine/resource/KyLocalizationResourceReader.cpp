/*
 * Supplies KyDictionary with file bytes from the resource manager, through a function pointer that
 * Install registers.
 */
#include "engine/resource/KyLocalizationResourceReader.h"

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/resource/KyByteBuffer.h"
#include "engine/resource/KyResourceManager.h"

namespace KyLocalizationResourceReader
{
bool Read(const char* fileName, std::vector<uint8_t>& bytes)
{
    KyByteBuffer blob;
    const KyHash hash = KyResourceManager::CalculateResourceNameHash("loc", fileName, nullptr);
    // A load that reports success but has no data also counts as failure. In both cases bytes
    // keeps its old contents.
    if (!KyResourceManager::GetInstance()->LoadResourceAsBinary(hash, blob) || blob.GetData() == nullptr)
        return false;
    bytes.assign(blob.GetData(), blob.GetData() + blob.GetSize());
    return true;
}

void Install() { KyDictionary::SetResourceReader(&Read); }
}  // namespace KyLocalizationResourceReader
