/*
 * Looks up a built-in XML resource by name and type, and checks its first bytes and the lookups
 * that must fail.
 */
#include "platform/os/Resource.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(Resource, FoundByNameAndTypeIgnoringAsciiCase) {
    const platform::ResourceEntry* exact = platform::FindResource(L"MultiLanguages.xml", L"XML");
    ASSERT_NE(exact, nullptr);
    EXPECT_GT(exact->size, 0u);
    const std::string_view bytes(reinterpret_cast<const char*>(exact->data), exact->size);
    EXPECT_TRUE(bytes.starts_with("<?xml")) << bytes.substr(0, 20);
    // Compares addresses: the other letter case has to find the very same entry.
    EXPECT_EQ(platform::FindResource(L"multilanguages.XML", L"xml"), exact);

    EXPECT_EQ(platform::FindResource(L"MultiLanguages.xml", L"PNG"), nullptr);
    // The extension is part of the name.
    EXPECT_EQ(platform::FindResource(L"MultiLanguages", L"XML"), nullptr);
    EXPECT_EQ(platform::FindResource(L"", L""), nullptr);
}

} // namespace
