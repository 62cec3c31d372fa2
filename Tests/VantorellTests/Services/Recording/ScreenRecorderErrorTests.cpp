#include "Vantorell/Services/Recording/ScreenRecorderError.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(ScreenRecorderErrorTest, EachKindCarriesItsMessage) {
    using Kind = ScreenRecorderError::Kind;
    const struct {
        ScreenRecorderError error;
        QString message;
    } cases[] = {
        {ScreenRecorderError(Kind::writerSetupFailed, QStringLiteral("Cannot attach H.264 video input.")),
         QStringLiteral("Could not initialize recorder: Cannot attach H.264 video input.")},
        {ScreenRecorderError(Kind::alreadyRecording), QStringLiteral("A screen recording is already in progress.")},
        {ScreenRecorderError(Kind::notRecording), QStringLiteral("No screen recording is currently active.")},
        {ScreenRecorderError(Kind::noFramesCaptured), QStringLiteral("No video frames were captured.")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.toStdString());
        EXPECT_EQ(row.error.message(), row.message);
    }
}

} // namespace
} // namespace vantorell
