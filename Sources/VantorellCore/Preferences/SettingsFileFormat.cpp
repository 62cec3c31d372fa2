#include "VantorellCore/Preferences/SettingsFileFormat.h"

#include <QIODevice>
#include <QMetaType>

namespace vantorell {

namespace {

// Only ASCII hex digits: the C library's classification is undefined for UTF-16 units past 255.
bool isAsciiHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The text of one value as Qt's INI writer quotes and escapes it.
QString unquoted(QStringView raw, bool& ok) {
    ok = true;
    QString text;
    bool inQuotes = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw.at(++i);
            switch (next.unicode()) {
            case 'n': text += QLatin1Char('\n'); break;
            case 't': text += QLatin1Char('\t'); break;
            case 'r': text += QLatin1Char('\r'); break;
            case '0': text += QChar(0); break;
            case 'x': {
                qsizetype end = i + 1;
                while (end < raw.size() && end - i <= 4 && isAsciiHexDigit(raw.at(end)))
                    ++end;
                bool parsed = false;
                const uint code = raw.mid(i + 1, end - i - 1).toUInt(&parsed, 16);
                if (parsed)
                    text += QChar(char16_t(code));
                i = end - 1;
                break;
            }
            default: text += next; break;
            }
            continue;
        }
        // An unquoted comma makes Qt read a list: settings never hold one.
        if (c == QLatin1Char(',') && !inQuotes)
            ok = false;
        text += c;
    }
    return text;
}

QString quoted(const QString& value) {
    QString text = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': text += QLatin1String("\\\""); break;
        case '\\': text += QLatin1String("\\\\"); break;
        case '\n': text += QLatin1String("\\n"); break;
        case '\r': text += QLatin1String("\\r"); break;
        case '\t': text += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                text += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                text += c;
        }
    }
    text += QLatin1Char('"');
    // Qt's reader keeps a leading "@" for its serialised objects.
    if (value.startsWith(QLatin1Char('@')))
        text.insert(1, QLatin1Char('@'));
    return text;
}

bool isWritable(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

} // namespace

QSettings::Format SettingsFileFormat::format() {
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), read, write);
    return registered;
}

bool SettingsFileFormat::read(QIODevice& device, QSettings::SettingsMap& map) {
    // A damaged or hostile file leaves the defaults in place; it is never reported as a failure,
    // which would stop QSettings from writing the user's next change. The file is read a line at
    // a time, and a line longer than any setting needs is skipped whole.
    QString section;
    while (!device.atEnd()) {
        QByteArray bytes = device.readLine(maxLineBytes + 1);
        if (bytes.size() >= maxLineBytes && !bytes.endsWith('\n')) {
            while (!device.atEnd() && !device.readLine(maxLineBytes + 1).endsWith('\n')) {
            }
            continue;
        }
        const QString text = QString::fromUtf8(bytes);
        QStringView line(text);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toString();
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        const QStringView raw = line.mid(equals + 1).trimmed();
        // Serialised objects ("@Variant(", "@ByteArray(", ...) are never decoded; "@@" is a
        // plain text that starts with "@".
        bool ok = false;
        QString value = unquoted(raw, ok);
        if (!ok || key.isEmpty())
            continue;
        if (value.startsWith(QLatin1Char('@'))) {
            if (!value.startsWith(QLatin1String("@@")))
                continue;
            value.remove(0, 1);
        }
        map.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key, value);
    }
    return true;
}

bool SettingsFileFormat::write(QIODevice& device, const QSettings::SettingsMap& map) {
    QString general;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QVariant& value = it.value();
        if (!isWritable(value) || it.key().contains(QLatin1Char('/')) || it.key().contains(QLatin1Char('=')) ||
            it.key().contains(QLatin1Char('\n')))
            continue;
        QString text;
        if (value.typeId() == QMetaType::Bool)
            text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (value.typeId() == QMetaType::Double)
            text = QString::number(value.toDouble(), 'g', 17);
        else if (value.typeId() == QMetaType::QString)
            text = quoted(value.toString());
        else
            text = value.toString();
        general += it.key() + QLatin1Char('=') + text + QLatin1Char('\n');
    }
    const QByteArray bytes = (QStringLiteral("[General]\n") + general).toUtf8();
    return device.write(bytes) == bytes.size();
}

} // namespace vantorell
