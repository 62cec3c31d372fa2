#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

namespace vantorell::testing {

// Qt fixes its platform and screens when the application object is made, before any test runs.
// A test that needs other screens, or the real X11 platform, runs again in a child process of
// this executable set up for it.

// True in a child started by the functions below.
bool isChildRun();

// This process's environment with `extra` added and the mark that makes isChildRun() true.
QProcessEnvironment childEnvironment(const QProcessEnvironment& extra);

// Runs the current test in a child with `environment` added. Returns true inside the child, where
// the test body goes on, and false in the parent once it has checked that the child passed.
bool continuesInChild(const QMap<QString, QString>& environment);

// The same with the offscreen platform showing `screens` (objects with name, x, y, width, height
// and dpr; an empty array gives no screen at all).
bool continuesWithScreens(const QJsonArray& screens);

// One screen of `continuesWithScreens`.
QJsonObject offscreenScreen(const QString& name, int x, int y, int width, int height, double scale);

} // namespace vantorell::testing
