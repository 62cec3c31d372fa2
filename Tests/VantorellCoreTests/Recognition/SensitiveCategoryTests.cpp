#include "VantorellCore/Recognition/SensitiveCategory.h"

#include <gtest/gtest.h>

using namespace vantorell;

TEST(SensitiveCategoryTests, CasesRawValuesAndDisplayNamesInOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"email", "Email"}, {"phone", "Phone"}, {"apiKey", "API Key"}, {"currency", "Dollar Figure"}};
    ASSERT_EQ(allCases<SensitiveCategory>().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const SensitiveCategory category = allCases<SensitiveCategory>()[i];
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(rawValue(category), QString::fromLatin1(expected[i].first));
        EXPECT_EQ(displayName(category), QString::fromLatin1(expected[i].second));
        EXPECT_EQ(fromRawValue<SensitiveCategory>(rawValue(category)), category);
    }
}

TEST(SensitiveCategoryTests, RejectsAnythingButTheCaseNames) {
    for (const char* raw : {"", "Email", "api_key", "phone ", "creditCard"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(fromRawValue<SensitiveCategory>(QString::fromLatin1(raw)), std::nullopt);
    }
}
