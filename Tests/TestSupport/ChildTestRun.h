#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace vantorell::testing {

// Qt fixes its platform and screens when the application object is made, before any test runs.
// A test that needs other screens, or the real X11 platform, runs again in a child process of
// this executable set up for it.

// True in a child started by the functions below.
bool isChildRun();

// This process's environment with `extra` added and the mark that makes isChildRun() true.
QProcessEnvironment childEnvironment(const QProcessEnvironment& extra);

// How a child run of this executable ended.
struct ChildResult {
    int exitCode = -1; // -1 when the child crashed or did not finish
    QString output;
};

// Runs the tests `testName` (a gtest filter) in a child with `extra` added to the environment.
ChildResult runInChild(const QString& testName, const QProcessEnvironment& extra);

// Runs the one test `testName` in a child with `environment`; it passed when the child exits
// cleanly after passing it.
::testing::AssertionResult passesInChild(const QString& testName, const QProcessEnvironment& environment);

// Qt's xcb platform on `displayName`, plus `extra`: the environment of a child run on an X server.
QProcessEnvironment x11ChildEnvironment(const QString& displayName, const QProcessEnvironment& extra = {});

// The same on a private X server with Qt's X11 platform. A server that does not start fails.
::testing::AssertionResult passesOnXvfb(const QString& testName);

// Runs the current test in a child with `environment` added. Returns true inside the child, where
// the test body goes on, and false in the parent once it has checked that the child passed.
bool continuesInChild(const QMap<QString, QString>& environment);

// The same on a private X server (Xvfb's "WxHxDepth" `screenGeometry`) with Qt's X11 platform; the
// server lives as long as the child runs. A server that does not start fails the test.
bool continuesOnXvfb(const QString& screenGeometry = QStringLiteral("1280x800x24"),
                     const QMap<QString, QString>& environment = {});

// The same with the offscreen platform showing `screens` (objects with name, x, y, width, height
// and dpr; an empty array gives no screen at all).
bool continuesWithScreens(const QJsonArray& screens);

// One screen of `continuesWithScreens`.
QJsonObject offscreenScreen(const QString& name, int x, int y, int width, int height, double scale);

} // namespace vantorell::testing
