#include "Vantorell/UI/QuickOverlayDragFile.h"

#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Export/UniqueFileWriter.h"

namespace vantorell {

std::optional<QUrl> QuickOverlayDragFile::prepare(const QuickOverlayPayload& payload, const Folder& folder) {
    if (const auto* recording = std::get_if<QuickOverlayRecording>(&payload))
        return recording->fileURL;

    // Screenshots sit here where other users must not read them; a folder that is not our own
    // gets nothing written and nothing pruned.
    if (!platform::PrivateDirectory::prepare(folder.path))
        return std::nullopt;
    platform::PrivateDirectory::keepNewest(folder.path, keptFiles, folder.readTime);
    try {
        const QByteArray png = ImageExporter::encode(std::get<QuickOverlayScreenshot>(payload).image,
                                                     ExportFormat::png, ImageExporter::saveQuality);
        const QString written = UniqueFileWriter::write(
            png, folder.path, ImageExporter::captureStem(QStringLiteral("Vantorell"), folder.now()),
            fileExtension(ExportFormat::png), 0600);
        return QUrl::fromLocalFile(written);
    } catch (const UserFacingError&) {
        return std::nullopt;
    }
}

} // namespace vantorell
