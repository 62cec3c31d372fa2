#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vantorell {

// Writes compact JSON with object keys in the order they are given. Qt's JSON objects sort their
// keys, which would lose the declared order of the serialised form. Numbers are written in the
// shortest form that reads back to the same double; a non-finite number throws
// DocumentEncodingError naming where it was met, since JSON cannot hold it.
class OrderedJsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Names the next value of the current object.
    void key(QStringView name);

    void number(double value);
    void integer(qint64 value);
    void boolean(bool value);
    void string(const QString& value);

    QByteArray take();

private:
    struct Frame {
        bool isArray = false;
        qsizetype count = 0;
        QString key;
    };

    void beforeValue();
    void appendQuoted(const QString& value);
    QStringList path() const;

    QByteArray out_;
    QList<Frame> frames_;
};

} // namespace vantorell
