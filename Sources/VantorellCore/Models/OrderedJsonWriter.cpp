#include "VantorellCore/Models/OrderedJsonWriter.h"

#include "VantorellCore/Models/DocumentCodingError.h"

#include <QLocale>

#include <cmath>
#include <utility>

namespace vantorell {

void OrderedJsonWriter::beforeValue() {
    if (frames_.isEmpty())
        return;
    Frame& frame = frames_.last();
    if (frame.isArray && frame.count > 0)
        out_.append(',');
    ++frame.count;
}

void OrderedJsonWriter::beginObject() {
    beforeValue();
    out_.append('{');
    frames_.append(Frame{false, 0, {}});
}

void OrderedJsonWriter::endObject() {
    frames_.removeLast();
    out_.append('}');
}

void OrderedJsonWriter::beginArray() {
    beforeValue();
    out_.append('[');
    frames_.append(Frame{true, 0, {}});
}

void OrderedJsonWriter::endArray() {
    frames_.removeLast();
    out_.append(']');
}

void OrderedJsonWriter::key(QStringView name) {
    Frame& frame = frames_.last();
    if (frame.count > 0)
        out_.append(',');
    frame.key = name.toString();
    appendQuoted(frame.key);
    out_.append(':');
}

void OrderedJsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        throw DocumentEncodingError(
            path(), QStringLiteral("Unable to encode the number %1 in JSON.").arg(QString::number(value)));
    }
    beforeValue();
    out_.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void OrderedJsonWriter::integer(qint64 value) {
    beforeValue();
    out_.append(QByteArray::number(value));
}

void OrderedJsonWriter::boolean(bool value) {
    beforeValue();
    out_.append(value ? "true" : "false");
}

void OrderedJsonWriter::string(const QString& value) {
    beforeValue();
    appendQuoted(value);
}

void OrderedJsonWriter::appendQuoted(const QString& value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.append('"');
    for (char c : value.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out_.append("\\\"");
            break;
        case '\\':
            out_.append("\\\\");
            break;
        case '\n':
            out_.append("\\n");
            break;
        case '\r':
            out_.append("\\r");
            break;
        case '\t':
            out_.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out_.append("\\u00");
                out_.append(kHex[byte >> 4]);
                out_.append(kHex[byte & 0xF]);
            } else {
                out_.append(c);
            }
        }
    }
    out_.append('"');
}

QByteArray OrderedJsonWriter::take() {
    frames_.clear();
    return std::exchange(out_, {});
}

QStringList OrderedJsonWriter::path() const {
    QStringList result;
    for (qsizetype i = 0; i < frames_.size(); ++i) {
        const Frame& frame = frames_.at(i);
        if (!frame.isArray) {
            result.append(frame.key);
            continue;
        }
        // An enclosing list has already counted the element being written; the innermost one
        // has not yet counted the value that failed.
        const bool innermost = i == frames_.size() - 1;
        result.append(QString::number(innermost ? frame.count : frame.count - 1));
    }
    return result;
}

} // namespace vantorell
