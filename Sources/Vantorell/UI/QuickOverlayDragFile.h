#pragma once

#include "Platform/Desktop/PrivateDirectory.h"
#include "Vantorell/UI/QuickOverlayPayload.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantorell {

// The file a drag from the card carries: a recording's own file, or for a screenshot a PNG
// written into the private drag folder when the card is shown. Old PNGs stay there for later
// drops to read and are pruned before each new one.
class QuickOverlayDragFile {
public:
    static constexpr int keptFiles = 15;

    struct Folder {
        QString path = platform::PrivateDirectory::standardPath(QStringLiteral("Vantorell-Drag"));
        platform::PrivateDirectory::TimestampReader readTime = [](const QString& entry) {
            return platform::PrivateDirectory::creationTime(entry);
        };
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    // The file to drag, or nothing when the screenshot's PNG could not be written.
    static std::optional<QUrl> prepare(const QuickOverlayPayload& payload, const Folder& folder);
    static std::optional<QUrl> prepare(const QuickOverlayPayload& payload) {
        return prepare(payload, Folder{});
    }
};

} // namespace vantorell
