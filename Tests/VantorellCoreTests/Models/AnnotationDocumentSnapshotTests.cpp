#include "VantorellCore/Models/AnnotationDocumentSnapshot.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(BeautifierConfigTest, ConstructorClampsButFieldsDoNot) {
    const BeautifierConfig clamped(true, BeautifierPreset::cleanSlate, -5, -1, -2, 1.4);
    EXPECT_EQ(clamped.padding, 0);
    EXPECT_EQ(clamped.cornerRadius, 0);
    EXPECT_EQ(clamped.shadowRadius, 0);
    EXPECT_EQ(clamped.shadowOpacity, 1);
    EXPECT_TRUE(clamped.isEnabled);
    EXPECT_EQ(clamped.preset, BeautifierPreset::cleanSlate);
    EXPECT_EQ(BeautifierConfig(false, BeautifierPreset::transparent, 1, 2, 3, -0.1).shadowOpacity, 0);

    BeautifierConfig assigned = BeautifierConfig::disabled();
    assigned.padding = -5;
    assigned.shadowOpacity = 3;
    EXPECT_EQ(assigned.padding, -5);
    EXPECT_EQ(assigned.shadowOpacity, 3);
}

TEST(BeautifierConfigTest, DisabledDefaults) {
    EXPECT_EQ(BeautifierConfig::disabled(),
              BeautifierConfig(false, BeautifierPreset::warmAlabaster, 48, 14, 28, 0.24));
    EXPECT_EQ(BeautifierConfig(), BeautifierConfig::disabled());
}

TEST(AnnotationDocumentSnapshotTest, NewDocumentAndStepNumberFloor) {
    const AnnotationDocumentSnapshot fresh;
    EXPECT_TRUE(fresh.annotations.isEmpty());
    EXPECT_FALSE(fresh.cropRect.has_value());
    EXPECT_EQ(fresh.beautifier, BeautifierConfig::disabled());
    EXPECT_EQ(fresh.nextStepNumber, 1);

    for (const auto& [given, stored] : {std::pair{0, 1}, {-3, 1}, {7, 7}}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(
            AnnotationDocumentSnapshot({}, std::nullopt, BeautifierConfig::disabled(), given).nextStepNumber,
            stored);
    }
    AnnotationDocumentSnapshot assigned;
    assigned.nextStepNumber = 0;
    EXPECT_EQ(assigned.nextStepNumber, 0);
}

TEST(AnnotationDocumentSnapshotTest, EqualityFollowsOrderAndCrop) {
    const AnnotationItem a{QUuid::createUuid(), AnnotationItem::Rectangle{{0, 0, 10, 10}},
                           ColorRGBA::charcoal(), 2};
    const AnnotationItem b{QUuid::createUuid(), AnnotationItem::Ruler{{0, 0}, {4, 4}},
                           ColorRGBA::tessoralGold(), 2};
    const AnnotationDocumentSnapshot ab({a, b});
    EXPECT_EQ(ab, AnnotationDocumentSnapshot({a, b}));
    EXPECT_NE(ab, AnnotationDocumentSnapshot({b, a}));
    EXPECT_NE(ab, AnnotationDocumentSnapshot({a, b}, ImageRect(0, 0, 5, 5)));
    EXPECT_EQ(AnnotationDocumentSnapshot({a}, ImageRect(0, 0, 5, 5)),
              AnnotationDocumentSnapshot({a}, ImageRect(0, 0, 5, 5)));
}

} // namespace
} // namespace vantorell
