#include "VantorellCore/Models/AnnotationDocumentCoder.h"

#include "VantorellCore/Models/OrderedJsonWriter.h"
#include "VantorellCore/Models/RawValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

namespace vantorell {

namespace {

using Kind = AnnotationItem::Kind;

// Case keys, in the order of the variant's alternatives.
constexpr std::array<const char16_t*, std::variant_size_v<Kind>> kKindKeys{
    u"arrow",       u"rectangle", u"roundedBox", u"stepBadge", u"freehandPen",
    u"highlighter", u"textLabel", u"redaction",  u"spotlight", u"ruler",
};

// ---- Writing ----

void write(OrderedJsonWriter& w, double value) {
    w.number(value);
}
void write(OrderedJsonWriter& w, int value) {
    w.integer(value);
}
void write(OrderedJsonWriter& w, bool value) {
    w.boolean(value);
}
void write(OrderedJsonWriter& w, const QString& value) {
    w.string(value);
}
void write(OrderedJsonWriter& w, RedactionStyle value) {
    w.string(rawValue(value));
}
void write(OrderedJsonWriter& w, BeautifierPreset value) {
    w.string(rawValue(value));
}
// Upper-case hexadecimal without braces, the usual text form of a UUID.
void write(OrderedJsonWriter& w, const QUuid& value) {
    w.string(value.toString(QUuid::WithoutBraces).toUpper());
}

void write(OrderedJsonWriter& w, const ColorRGBA& value);
void write(OrderedJsonWriter& w, const ImagePoint& value);
void write(OrderedJsonWriter& w, const ImageRect& value);
void write(OrderedJsonWriter& w, const Kind& value);
void write(OrderedJsonWriter& w, const AnnotationItem& value);
void write(OrderedJsonWriter& w, const BeautifierConfig& value);
void write(OrderedJsonWriter& w, const AnnotationDocumentSnapshot& value);

template <typename T> void write(OrderedJsonWriter& w, const QList<T>& values) {
    w.beginArray();
    for (const T& value : values)
        write(w, value);
    w.endArray();
}

template <typename T> void field(OrderedJsonWriter& w, QStringView key, const T& value) {
    w.key(key);
    write(w, value);
}

void write(OrderedJsonWriter& w, const ColorRGBA& value) {
    w.beginObject();
    field(w, u"red", value.red);
    field(w, u"green", value.green);
    field(w, u"blue", value.blue);
    field(w, u"alpha", value.alpha);
    w.endObject();
}

void write(OrderedJsonWriter& w, const ImagePoint& value) {
    w.beginObject();
    field(w, u"x", value.x);
    field(w, u"y", value.y);
    w.endObject();
}

void write(OrderedJsonWriter& w, const ImageRect& value) {
    w.beginObject();
    field(w, u"x", value.x);
    field(w, u"y", value.y);
    field(w, u"width", value.width);
    field(w, u"height", value.height);
    w.endObject();
}

void writePayload(OrderedJsonWriter& w, const AnnotationItem::Arrow& k) {
    field(w, u"start", k.start);
    field(w, u"end", k.end);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::Rectangle& k) {
    field(w, u"rect", k.rect);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::RoundedBox& k) {
    field(w, u"rect", k.rect);
    field(w, u"cornerRadius", k.cornerRadius);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::StepBadge& k) {
    field(w, u"center", k.center);
    field(w, u"number", k.number);
    field(w, u"radius", k.radius);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::FreehandPen& k) {
    field(w, u"points", k.points);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::Highlighter& k) {
    field(w, u"points", k.points);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::TextLabel& k) {
    field(w, u"origin", k.origin);
    field(w, u"text", k.text);
    field(w, u"fontSize", k.fontSize);
    field(w, u"hasPillBackground", k.hasPillBackground);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::Redaction& k) {
    field(w, u"rect", k.rect);
    field(w, u"style", k.style);
    field(w, u"intensity", k.intensity);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::Spotlight& k) {
    field(w, u"rect", k.rect);
    field(w, u"cornerRadius", k.cornerRadius);
    field(w, u"dimOpacity", k.dimOpacity);
}
void writePayload(OrderedJsonWriter& w, const AnnotationItem::Ruler& k) {
    field(w, u"start", k.start);
    field(w, u"end", k.end);
}

void write(OrderedJsonWriter& w, const Kind& value) {
    w.beginObject();
    w.key(kKindKeys[value.index()]);
    w.beginObject();
    std::visit([&w](const auto& payload) { writePayload(w, payload); }, value);
    w.endObject();
    w.endObject();
}

void write(OrderedJsonWriter& w, const AnnotationItem& value) {
    w.beginObject();
    field(w, u"id", value.id);
    field(w, u"kind", value.kind);
    field(w, u"color", value.color);
    field(w, u"strokeWidth", value.strokeWidth);
    w.endObject();
}

void write(OrderedJsonWriter& w, const BeautifierConfig& value) {
    w.beginObject();
    field(w, u"isEnabled", value.isEnabled);
    field(w, u"preset", value.preset);
    field(w, u"padding", value.padding);
    field(w, u"cornerRadius", value.cornerRadius);
    field(w, u"shadowRadius", value.shadowRadius);
    field(w, u"shadowOpacity", value.shadowOpacity);
    w.endObject();
}

void write(OrderedJsonWriter& w, const AnnotationDocumentSnapshot& value) {
    w.beginObject();
    field(w, u"annotations", value.annotations);
    if (value.cropRect)
        field(w, u"cropRect", *value.cropRect);
    field(w, u"beautifier", value.beautifier);
    field(w, u"nextStepNumber", value.nextStepNumber);
    w.endObject();
}

// ---- Reading ----

using ErrorKind = DocumentDecodingError::Kind;

QString describe(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

class Reader {
public:
    [[noreturn]] void fail(ErrorKind kind, const QString& description) const {
        throw DocumentDecodingError(kind, path_, description);
    }

    [[noreturn]] void mismatch(const char* expected, const QJsonValue& found) const {
        fail(ErrorKind::typeMismatch, QStringLiteral("Expected %1 but found %2 instead.")
                                          .arg(QLatin1StringView(expected), describe(found)));
    }

    QJsonObject object(const QJsonValue& value) const {
        if (!value.isObject())
            mismatch("an object", value);
        return value.toObject();
    }

    // Reads the listed key of `object` into `out`; any key not asked for is never looked at.
    template <typename T> void get(const QJsonObject& object, const QString& key, T& out) {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            fail(ErrorKind::keyNotFound, QStringLiteral("No value associated with key \"%1\".").arg(key));
        path_.append(key);
        read(it.value(), out);
        path_.removeLast();
    }

    void read(const QJsonValue& value, double& out) const {
        if (!value.isDouble())
            mismatch("a number", value);
        out = value.toDouble();
    }

    void read(const QJsonValue& value, int& out) const {
        if (!value.isDouble())
            mismatch("an integer", value);
        const double number = value.toDouble();
        if (!(std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
              number <= std::numeric_limits<int>::max())) {
            fail(ErrorKind::dataCorrupted,
                 QStringLiteral("Parsed JSON number <%1> does not fit in an integer.")
                     .arg(QString::number(number, 'g', 17)));
        }
        out = static_cast<int>(number);
    }

    void read(const QJsonValue& value, bool& out) const {
        if (!value.isBool())
            mismatch("a boolean", value);
        out = value.toBool();
    }

    void read(const QJsonValue& value, QString& out) const {
        if (!value.isString())
            mismatch("a string", value);
        out = value.toString();
    }

    // Accepts the 8-4-4-4-12 hexadecimal form in either case, without braces.
    void read(const QJsonValue& value, QUuid& out) const {
        QString text;
        read(value, text);
        bool wellFormed = text.size() == 36;
        for (qsizetype i = 0; wellFormed && i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
            wellFormed = hyphenPlace ? c == u'-' : isHexDigit(c);
        }
        if (!wellFormed)
            fail(ErrorKind::dataCorrupted,
                 QStringLiteral("Attempted to decode UUID from invalid UUID string."));
        out = QUuid::fromString(text);
    }

    void read(const QJsonValue& value, RedactionStyle& out) const { readRaw(value, out, "RedactionStyle"); }
    void read(const QJsonValue& value, BeautifierPreset& out) const {
        readRaw(value, out, "BeautifierPreset");
    }

    template <typename T> void read(const QJsonValue& value, QList<T>& out) {
        if (!value.isArray())
            mismatch("an array", value);
        const QJsonArray array = value.toArray();
        out.clear();
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            path_.append(QString::number(i));
            T element;
            read(array.at(i), element);
            out.append(std::move(element));
            path_.removeLast();
        }
    }

    void read(const QJsonValue& value, ColorRGBA& out) {
        const QJsonObject o = object(value);
        get(o, QStringLiteral("red"), out.red);
        get(o, QStringLiteral("green"), out.green);
        get(o, QStringLiteral("blue"), out.blue);
        get(o, QStringLiteral("alpha"), out.alpha);
    }

    void read(const QJsonValue& value, ImagePoint& out) {
        const QJsonObject o = object(value);
        get(o, QStringLiteral("x"), out.x);
        get(o, QStringLiteral("y"), out.y);
    }

    void read(const QJsonValue& value, ImageRect& out) {
        const QJsonObject o = object(value);
        get(o, QStringLiteral("x"), out.x);
        get(o, QStringLiteral("y"), out.y);
        get(o, QStringLiteral("width"), out.width);
        get(o, QStringLiteral("height"), out.height);
    }

    void readPayload(const QJsonObject& o, AnnotationItem::Arrow& k) {
        get(o, QStringLiteral("start"), k.start);
        get(o, QStringLiteral("end"), k.end);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::Rectangle& k) {
        get(o, QStringLiteral("rect"), k.rect);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::RoundedBox& k) {
        get(o, QStringLiteral("rect"), k.rect);
        get(o, QStringLiteral("cornerRadius"), k.cornerRadius);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::StepBadge& k) {
        get(o, QStringLiteral("center"), k.center);
        get(o, QStringLiteral("number"), k.number);
        get(o, QStringLiteral("radius"), k.radius);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::FreehandPen& k) {
        get(o, QStringLiteral("points"), k.points);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::Highlighter& k) {
        get(o, QStringLiteral("points"), k.points);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::TextLabel& k) {
        get(o, QStringLiteral("origin"), k.origin);
        get(o, QStringLiteral("text"), k.text);
        get(o, QStringLiteral("fontSize"), k.fontSize);
        get(o, QStringLiteral("hasPillBackground"), k.hasPillBackground);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::Redaction& k) {
        get(o, QStringLiteral("rect"), k.rect);
        get(o, QStringLiteral("style"), k.style);
        get(o, QStringLiteral("intensity"), k.intensity);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::Spotlight& k) {
        get(o, QStringLiteral("rect"), k.rect);
        get(o, QStringLiteral("cornerRadius"), k.cornerRadius);
        get(o, QStringLiteral("dimOpacity"), k.dimOpacity);
    }
    void readPayload(const QJsonObject& o, AnnotationItem::Ruler& k) {
        get(o, QStringLiteral("start"), k.start);
        get(o, QStringLiteral("end"), k.end);
    }

    // Exactly one key may name a case; keys naming no case are not counted.
    void read(const QJsonValue& value, Kind& out) {
        const QJsonObject o = object(value);
        std::size_t found = kKindKeys.size();
        int count = 0;
        for (std::size_t i = 0; i < kKindKeys.size(); ++i) {
            if (o.contains(QStringView(kKindKeys[i]))) {
                found = i;
                ++count;
            }
        }
        if (count != 1)
            fail(ErrorKind::typeMismatch, QStringLiteral("Invalid number of keys found, expected one."));
        out = makeKind(found);
        const QString key = QString::fromUtf16(kKindKeys[found]);
        path_.append(key);
        const QJsonObject payload = object(o.value(key));
        std::visit([&](auto& kind) { readPayload(payload, kind); }, out);
        path_.removeLast();
    }

    void read(const QJsonValue& value, AnnotationItem& out) {
        const QJsonObject o = object(value);
        get(o, QStringLiteral("id"), out.id);
        get(o, QStringLiteral("kind"), out.kind);
        get(o, QStringLiteral("color"), out.color);
        get(o, QStringLiteral("strokeWidth"), out.strokeWidth);
    }

    void read(const QJsonValue& value, BeautifierConfig& out) {
        const QJsonObject o = object(value);
        get(o, QStringLiteral("isEnabled"), out.isEnabled);
        get(o, QStringLiteral("preset"), out.preset);
        get(o, QStringLiteral("padding"), out.padding);
        get(o, QStringLiteral("cornerRadius"), out.cornerRadius);
        get(o, QStringLiteral("shadowRadius"), out.shadowRadius);
        get(o, QStringLiteral("shadowOpacity"), out.shadowOpacity);
    }

    void read(const QJsonValue& value, AnnotationDocumentSnapshot& out) {
        const QJsonObject o = object(value);
        get(o, QStringLiteral("annotations"), out.annotations);
        const QJsonValue crop = o.value(QStringLiteral("cropRect"));
        if (crop.isUndefined() || crop.isNull()) {
            out.cropRect.reset();
        } else {
            path_.append(QStringLiteral("cropRect"));
            ImageRect rect;
            read(crop, rect);
            out.cropRect = rect;
            path_.removeLast();
        }
        get(o, QStringLiteral("beautifier"), out.beautifier);
        get(o, QStringLiteral("nextStepNumber"), out.nextStepNumber);
    }

private:
    static bool isHexDigit(QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    template <typename E> void readRaw(const QJsonValue& value, E& out, const char* typeName) const {
        QString text;
        read(value, text);
        const std::optional<E> parsed = fromRawValue<E>(text);
        if (!parsed) {
            fail(ErrorKind::dataCorrupted, QStringLiteral("Cannot initialize %1 from invalid String value %2")
                                               .arg(QLatin1StringView(typeName), text));
        }
        out = *parsed;
    }

    template <std::size_t... I> static Kind makeKind(std::size_t index, std::index_sequence<I...>) {
        Kind result;
        ((index == I ? (result = Kind(std::in_place_index<I>), true) : false) || ...);
        return result;
    }
    static Kind makeKind(std::size_t index) {
        return makeKind(index, std::make_index_sequence<std::variant_size_v<Kind>>());
    }

    QStringList path_;
};

} // namespace

template <typename T> QByteArray AnnotationDocumentCoder::encode(const T& value) {
    OrderedJsonWriter writer;
    write(writer, value);
    return writer.take();
}

template <typename T> T AnnotationDocumentCoder::decode(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw DocumentDecodingError(ErrorKind::dataCorrupted, {},
                                    QStringLiteral("The given data was not valid JSON."));
    }
    const QJsonValue root =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    T result{};
    Reader reader;
    reader.read(root, result);
    return result;
}

#define VANTORELL_DOCUMENT_CODER_TYPE(T)                                                                     \
    template QByteArray AnnotationDocumentCoder::encode<T>(const T&);                                        \
    template T AnnotationDocumentCoder::decode<T>(const QByteArray&);

VANTORELL_DOCUMENT_CODER_TYPE(ColorRGBA)
VANTORELL_DOCUMENT_CODER_TYPE(ImagePoint)
VANTORELL_DOCUMENT_CODER_TYPE(ImageRect)
VANTORELL_DOCUMENT_CODER_TYPE(AnnotationItem::Kind)
VANTORELL_DOCUMENT_CODER_TYPE(AnnotationItem)
VANTORELL_DOCUMENT_CODER_TYPE(BeautifierConfig)
VANTORELL_DOCUMENT_CODER_TYPE(AnnotationDocumentSnapshot)

#undef VANTORELL_DOCUMENT_CODER_TYPE

} // namespace vantorell
