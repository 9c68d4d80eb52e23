/*
 * Checks loading XML by resource hash through the resource manager singleton, from loose files and
 * from a package, and the error left by each kind of failure. A test first writes its files, then
 * calls Scan so the manager finds them, and only then loads.
 */
#include "engine/resource/KyXMLDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tools/KyPakWriter.h"

namespace
{
// Serves the documents from a data folder of the test's own through the
// resource manager singleton, restoring whatever instance was there.
class KyXMLDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old instance must be read before SetInstance replaces it.
        m_previous = KyResourceManager::PeekInstance();
        KyResourceManager::SetInstance(&m_manager);
    }
    // Runs before the fixture's members are destroyed, so the singleton does not keep pointing at
    // m_manager after its end.
    void TearDown() override { KyResourceManager::SetInstance(m_previous); }

    void Scan() { m_manager.ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0); }
    static KyHash Hash(const char* name) { return KyResourceManager::CalculateResourceNameHash(name); }

    KyTempFolder m_data;
    KyResourceManager m_manager;
    KyResourceManager* m_previous = nullptr;
};

TEST_F(KyXMLDocumentTest, LoadsFromLooseFilesAndPackages)
{
    m_data.Write("design/a.xml", "\xEF\xBB\xBF<root name=\"a\"><child/></root>");
    KyPakWriter writer;
    // Packed with both flags, so loading has to undo compression and enciphering before the parser
    // sees the text.
    writer.AddText("design/b.xml", "  <root name=\"b\"/>", KyPakWriter::kCompress | KyPakWriter::kEncipher);
    writer.WriteFile(m_data.Path("design.pak").c_str());
    Scan();

    KyXMLDocument doc;
    ASSERT_EQ(doc.LoadFromResource(Hash("design/a.xml")), tinyxml2::XML_SUCCESS);
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_STREQ(doc.RootElement()->Attribute("name"), "a");
    EXPECT_NE(doc.RootElement()->FirstChildElement("child"), nullptr);
    EXPECT_TRUE(doc.HasBOM());

    // A second load replaces the first tree entirely.
    ASSERT_EQ(doc.LoadFromResource(Hash("design\\B.xml")), tinyxml2::XML_SUCCESS);
    // The name was asked for with a backslash and a capital B, so the hash ignores case and
    // separator style.
    EXPECT_STREQ(doc.RootElement()->Attribute("name"), "b");
    EXPECT_EQ(doc.RootElement()->FirstChildElement("child"), nullptr);
    EXPECT_EQ(doc.RootElement()->NextSiblingElement(), nullptr);
}

TEST_F(KyXMLDocumentTest, FailuresGiveTinyxmlErrorIdsAndTheMessage)
{
    m_data.Write("blank.xml", " \n\t\xEF\xBB\xBF");
    m_data.Write("broken.xml", "<root><open></root>");
    m_data.Write("good.xml", "<root/>");
    Scan();

    const struct
    {
        const char* name;
        int error;
    } kCases[] = {
        {"blank.xml", tinyxml2::XML_ERROR_EMPTY_DOCUMENT},
        {"broken.xml", tinyxml2::XML_ERROR_MISMATCHED_ELEMENT},
        {"missing.xml", tinyxml2::XML_ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        KyXMLDocument doc;
        // Loads a good document first, so the failing load has an old tree to clear.
        ASSERT_EQ(doc.LoadFromResource(Hash("good.xml")), tinyxml2::XML_SUCCESS);
        KyResourceLogCapture log;
        EXPECT_EQ(doc.LoadFromResource(Hash(c.name)), c.error);
        EXPECT_EQ(doc.ErrorID(), c.error);
        char message[64];
        // The load receives only a hash, so the message can name the resource only by that number.
        std::snprintf(message, sizeof(message), "Failed to load resource 0x%x", Hash(c.name).GetValue());
        EXPECT_TRUE(log.Has(kLogError, message));
        // The mismatched text fails partway through parsing, so its root is left unchecked.
        if (c.error != tinyxml2::XML_ERROR_MISMATCHED_ELEMENT)
        {
            EXPECT_EQ(doc.RootElement(), nullptr);
        }
    }
}
}  // namespace
