#pragma once

#include <QApplication>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

// A helper program's command line, checked against its usage: the words after the program's name,
// one `<name>` an argument, and `[<name>]` one that may be left out (at the end).
class HelperCommandLine {
public:
    HelperCommandLine(QStringList arguments, QString usage)
        : arguments_(std::move(arguments)), usage_(std::move(usage)) {}

    // Whether every argument the usage names is there, and nothing more; if not, the usage is printed.
    bool complete() const {
        const qsizetype optional = usage_.count(QStringLiteral("[<"));
        const qsizetype required = usage_.count(QLatin1Char('<')) - optional;
        if (arguments_.size() >= required + 1 && arguments_.size() <= required + optional + 1)
            return true;
        std::fprintf(stderr, "usage: %s %s\n", qPrintable(QFileInfo(arguments_.value(0)).fileName()),
                     qPrintable(usage_));
        return false;
    }

    QString text(int index) const { return arguments_[index]; }
    // Whether the argument at `index` was given.
    bool has(int index) const { return index < arguments_.size(); }
    // The point of the two arguments from `index` on: x, y.
    QPoint point(int index) const { return QPoint(arguments_[index].toInt(), arguments_[index + 1].toInt()); }
    // The rectangle of the four arguments from `index` on: x, y, width, height.
    QRect rect(int index) const {
        return QRect(point(index), QSize(arguments_[index + 2].toInt(), arguments_[index + 3].toInt()));
    }

private:
    QStringList arguments_;
    QString usage_;
};

// A helper program's main: its application, its command line checked against `usage` (2 when it
// does not match), the window `makeWindow` makes of it shown (1 when it makes none), and the event
// loop until the program quits.
inline int runHelper(int argc, char** argv, const QString& usage,
                     const std::function<std::unique_ptr<QWidget>(const HelperCommandLine&)>& makeWindow) {
    QApplication app(argc, argv);
    const HelperCommandLine command(app.arguments(), usage);
    if (!command.complete())
        return 2;
    const std::unique_ptr<QWidget> window = makeWindow(command);
    if (!window)
        return 1;
    window->show();
    return app.exec();
}
