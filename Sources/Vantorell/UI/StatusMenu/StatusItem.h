#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace vantorell {

// The application's icon in the desktop's system tray, whose click opens the status menu. Without a
// tray on the desktop there is no icon; the application runs on without it.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QMenu* menu, QObject* parent = nullptr);
    ~StatusItem() override;

    // Empty when the desktop has no tray.
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    // Shows the recording look or the idle look, with its tooltip. Does nothing without a tray.
    void updateStatusIcon(bool isRecording);

    static QString toolTipFor(bool isRecording);
    // The icon as the tray shows it. Trays here draw icons as they are, on panels dark or light,
    // so the idle icon is a light glyph in a dark outline that reads on either; the recording icon
    // keeps its own colour.
    static QIcon trayIconImage(bool isRecording);

private:
    void popUpMenu();

    QPointer<QMenu> menu_;
    QSystemTrayIcon* trayIcon_ = nullptr;
};

} // namespace vantorell
