#include "Platform/X11/X11Connection.h"

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

TEST(X11PropertyTest, CardinalsOfEmptyShortAndOtherFormatValues) {
    const std::uint32_t items[] = {7, 0xffffffffu};
    struct Case {
        const char* name;
        X11Property property;
        std::vector<std::uint32_t> cardinals;
    };
    const Case cases[] = {
        {"an empty list, as window managers set for no states", {XCB_ATOM_ATOM, 32, QByteArray()}, {}},
        {"two items",
         {XCB_ATOM_CARDINAL, 32, QByteArray(reinterpret_cast<const char*>(items), 8)},
         {7, 0xffffffffu}},
        {"a trailing partial item is dropped",
         {XCB_ATOM_CARDINAL, 32, QByteArray(reinterpret_cast<const char*>(items), 6)},
         {7}},
        {"text is not cardinals", {XCB_ATOM_STRING, 8, QByteArray("abcd")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.property.cardinals(), c.cardinals);
    }
}

} // namespace
} // namespace vantorell::platform
