#include "VantorellCore/Stitching/RowSignatureEstimator.h"

#include "ScrollingScene.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::ScrollingScene;

TEST(RowSignatureEstimatorTest, FindsTheStepOfAScrolledDocument) {
    const auto scene = ScrollingScene::textPage(400, 600, 0, 0, 2400, 21);
    const RowSignatureEstimator estimator;
    constexpr int kBandRows = 480;
    const int steps[] = {4, 37, 120, 255, 400};
    for (const int top : {0, 611, 1300}) {
        for (const int step : steps) {
            SCOPED_TRACE(::testing::Message() << "from row " << top << ", step " << step);
            const QImage before = scene.page.copy(0, top, 400, kBandRows);
            const QImage after = scene.page.copy(0, top + step, 400, kBandRows);
            EXPECT_EQ(estimator.verticalTranslation(before, after), -step);
            EXPECT_EQ(
                estimator.verticalTranslation(testing::withNoise(before, 1), testing::withNoise(after, 2)),
                -step);
        }
    }
}

TEST(RowSignatureEstimatorTest, GivesNothingWithoutContentToMatch) {
    QImage blank(200, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const auto scene = ScrollingScene::textPage(200, 300, 0, 0, 600, 4);
    const QImage text = scene.page.copy(0, 0, 200, 300);
    struct Case {
        const char* name;
        QImage reference;
        QImage moved;
    };
    const Case cases[] = {
        {"blank pages", blank, blank},
        {"different sizes", text, scene.page.copy(0, 10, 200, 290)},
        {"no pixels", QImage(), QImage()},
    };
    const RowSignatureEstimator estimator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(estimator.verticalTranslation(c.reference, c.moved), std::nullopt);
    }
}

} // namespace
} // namespace vantorell
