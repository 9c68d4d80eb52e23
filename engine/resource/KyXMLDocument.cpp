#include "engine/resource/KyXMLDocument.h"

#include "engine/core/KyLog.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"

int KyXMLDocument::LoadFromResource(KyHash nameHash)
{
    return LoadFromResource(*KySingleton<KyResourceManager>::GetInstance(), nameHash);
}

int KyXMLDocument::LoadFromResource(KyResourceManager& resources, KyHash nameHash)
{
    Clear();
    tinyxml2::XMLError error = tinyxml2::XML_SUCCESS;
    {
        // tinyxml2 parses a copy of the text that it keeps with the nodes, so the
        // loaded bytes are released as soon as the parse is done.
        KyResourceBlob blob;
        if (resources.LoadResourceAsText(nameHash, blob))
        {
            // Parse skips leading white space and a byte-order mark itself and
            // reports the empty-document error when nothing follows.
            error = Parse(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize() - 1);
        }
        else
        {
            // The file-not-found error, as tinyxml2 sets it for a file that cannot be opened.
            error = LoadFile("");
            if (error == tinyxml2::XML_SUCCESS)
                error = tinyxml2::XML_ERROR_FILE_NOT_FOUND;
        }
    }
    if (error != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, "KyXMLDocument::LoadFromResource", "Failed to load resource 0x%x",
              nameHash.GetValue());
        PrintError();
    }
    return error;
}
