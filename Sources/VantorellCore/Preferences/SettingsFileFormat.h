#pragma once

#include <QSettings>

namespace vantorell {

// The settings file, read and written as plain INI text. Settings hold only text, numbers and
// Booleans, so nothing in the file is ever decoded into another type: an "@Variant(...)" or other
// serialised object someone put there is skipped rather than handed to Qt's object decoder, and
// unreadable lines, binary junk and oversized files fall back to the defaults instead of failing.
// Files written by Qt's own INI writer read back the same.
class SettingsFileFormat {
public:
    // Registered with QSettings once; the file keeps the ".ini" extension.
    static QSettings::Format format();

    // A line longer than this is skipped: no setting needs more than a few hundred bytes.
    static constexpr qint64 maxLineBytes = 64 * 1024;

    static bool read(QIODevice& device, QSettings::SettingsMap& map);
    // Writes the text, number and Boolean values; any other value is left out, so that everything
    // written reads back.
    static bool write(QIODevice& device, const QSettings::SettingsMap& map);
};

} // namespace vantorell
