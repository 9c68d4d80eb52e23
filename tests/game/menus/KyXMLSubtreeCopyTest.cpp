// Copying an XML node with its whole subtree under a parent of any document,
// as the level merge and the chunk loader do.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <memory>
#include <string>

#include "engine/core/KyXMLUtils.h"

namespace
{
// Compact mode leaves out line breaks and indentation, so two subtrees print the same string
// exactly when names, attributes, text, comments and their order agree, at whatever depth each
// hangs.
std::string Print(const tinyxml2::XMLNode* node)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    node->Accept(&printer);
    return printer.CStr();
}

TEST(KyXMLSubtreeCopyTest, TheCopyIsTheParentsLastChildInTheParentsDocument)
{
    struct Row
    {
        const char* source;
        bool intoDocument;
    } rows[] = {
        {"<leaf a=\"1\"/>", false},
        {"<entity serial=\"3\"><p name=\"x\">7<!--note--></p><q/><p name=\"y\"/></entity>", false},
        {"<entity serial=\"3\"><p name=\"x\">7</p><q><r/></q></entity>", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        auto source = std::make_unique<tinyxml2::XMLDocument>();
        ASSERT_EQ(source->Parse(row.source), tinyxml2::XML_SUCCESS);
        const std::string before = Print(source->RootElement());
        tinyxml2::XMLDocument target;
        ASSERT_EQ(target.Parse("<root><first/></root>"), tinyxml2::XML_SUCCESS);
        // In the last row the parent is the document itself, which already holds root, so the copy
        // becomes a second top-level node after it.
        tinyxml2::XMLNode* parent = row.intoDocument ? static_cast<tinyxml2::XMLNode*>(&target) : target.RootElement();
        ASSERT_TRUE(KyXMLUtils::CopyNodeDeep(source->RootElement(), parent));
        EXPECT_EQ(Print(source->RootElement()), before) << "the source is never changed";
        // Destroying the document frees its nodes and strings, so a copy that still borrowed from
        // them would fail below; before is an own string and stays valid.
        source.reset();  // the copy outlives the source's document
        const tinyxml2::XMLNode* copy = parent->LastChild();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetDocument(), &target);
        EXPECT_EQ(Print(copy), before);
        EXPECT_STREQ(parent->FirstChild()->Value(), row.intoDocument ? "root" : "first");
    }
}

TEST(KyXMLSubtreeCopyTest, ANullSourceOrParentCopiesNothing)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<root><a/></root>"), tinyxml2::XML_SUCCESS);
    EXPECT_FALSE(KyXMLUtils::CopyNodeDeep(nullptr, document.RootElement()));
    EXPECT_FALSE(KyXMLUtils::CopyNodeDeep(document.RootElement()->FirstChild(), nullptr));
    // Printing the whole document also shows that neither refused call left a half-made node
    // behind.
    EXPECT_EQ(Print(&document), "<root><a/></root>");
}
}  // namespace
