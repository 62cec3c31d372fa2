#pragma once

#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <cstdio>
#include <utility>

// A helper program's command line, checked against its usage: the words after the program's name,
// one `<name>` an argument.
class HelperCommandLine {
public:
    HelperCommandLine(QStringList arguments, QString usage)
        : arguments_(std::move(arguments)), usage_(std::move(usage)) {}

    // Whether every argument the usage names is there, and nothing more; if not, the usage is printed.
    bool complete() const {
        if (arguments_.size() == usage_.count(QLatin1Char('<')) + 1)
            return true;
        std::fprintf(stderr, "usage: %s %s\n", qPrintable(QFileInfo(arguments_.value(0)).fileName()),
                     qPrintable(usage_));
        return false;
    }

    QString text(int index) const { return arguments_[index]; }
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
