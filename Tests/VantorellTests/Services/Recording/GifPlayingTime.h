#pragma once

#include <QFile>
#include <QString>

#include <gif_lib.h>
#include <gtest/gtest.h>

namespace vantorell::testing {

// What a GIF file holds as giflib reads it back: how many frames, and how long they play (their
// delays summed).
struct GifPlayingTime {
    int frames = 0;
    double seconds = 0.0;

    // Reads the file at `path`; a test failure where giflib cannot.
    static void read(const QString& path, GifPlayingTime& out) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
        ASSERT_NE(gif, nullptr) << error;
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        int centiseconds = 0;
        for (int index = 0; index < gif->ImageCount; ++index) {
            GraphicsControlBlock control{};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, index, &control), GIF_OK);
            centiseconds += control.DelayTime;
        }
        out.frames = gif->ImageCount;
        out.seconds = centiseconds / 100.0;
        DGifCloseFile(gif, &error);
    }
};

} // namespace vantorell::testing
