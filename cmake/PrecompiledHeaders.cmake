# Precompiled headers: the Qt, standard and test headers that most files of a target include are
# parsed once per target instead of once per file, which is where most of the compile time went.
# Each list only grows by what its targets may use: the core's never names Qt Widgets.
option(VANTORELL_PRECOMPILED_HEADERS "Precompile the Qt and standard headers of each target" ON)

set(VANTORELL_PCH_STANDARD
    <algorithm> <array> <chrono> <cmath> <cstdint> <cstdlib> <functional> <limits> <memory>
    <optional> <string> <utility> <variant> <vector>)
set(VANTORELL_PCH_CORE ${VANTORELL_PCH_STANDARD}
    <QByteArray> <QColor> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QJsonArray>
    <QJsonDocument> <QJsonObject> <QList> <QObject> <QPainter> <QPainterPath> <QPointF> <QRectF>
    <QSizeF> <QString> <QStringList> <QUrl>)
set(VANTORELL_PCH_PLATFORM ${VANTORELL_PCH_STANDARD}
    <QByteArray> <QGuiApplication> <QImage> <QObject> <QRect> <QScreen> <QString>)
set(VANTORELL_PCH_WIDGETS ${VANTORELL_PCH_CORE}
    <QAbstractButton> <QAction> <QApplication> <QCursor> <QFontMetricsF> <QGuiApplication>
    <QHBoxLayout> <QKeyEvent> <QLabel> <QMenu> <QMouseEvent> <QPointer> <QScreen> <QTimer>
    <QVBoxLayout> <QWidget>)
set(VANTORELL_PCH_TESTS <gtest/gtest.h> <QCoreApplication> <QSignalSpy> <QTemporaryDir> <QtTest/QTest>)

# vantorell_precompile_headers(<target> <header list variable>...)
function(vantorell_precompile_headers target)
    if(NOT VANTORELL_PRECOMPILED_HEADERS)
        return()
    endif()
    set(headers)
    foreach(list IN LISTS ARGN)
        list(APPEND headers ${${list}})
    endforeach()
    list(REMOVE_DUPLICATES headers)
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Programs compiled with the same flags share one precompiled header.
function(vantorell_reuse_precompiled_headers target from)
    if(VANTORELL_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
