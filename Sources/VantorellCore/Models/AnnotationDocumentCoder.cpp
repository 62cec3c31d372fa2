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
#include <tuple>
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

// A serialised member: its key and where it lives in its type.
template <typename T, typename M> struct Field {
    const char16_t* key;
    M T::*member;
};
template <typename T, typename M> constexpr Field<T, M> member(const char16_t* key, M T::*where) {
    return {key, where};
}

// Each type's keys, in the order they are written; the reader asks for the same ones. A type with
// a table is written as an object of its fields (a kind's payload: the fields inside its case key).
template <typename T> struct Fields;
template <typename T>
concept Described = requires {
    Fields<T>::all;
};

using Item = AnnotationItem;
template <> struct Fields<ColorRGBA> {
    static constexpr std::tuple all{member(u"red", &ColorRGBA::red), member(u"green", &ColorRGBA::green),
                                    member(u"blue", &ColorRGBA::blue), member(u"alpha", &ColorRGBA::alpha)};
};
template <> struct Fields<ImagePoint> {
    static constexpr std::tuple all{member(u"x", &ImagePoint::x), member(u"y", &ImagePoint::y)};
};
template <> struct Fields<ImageRect> {
    static constexpr std::tuple all{member(u"x", &ImageRect::x), member(u"y", &ImageRect::y),
                                    member(u"width", &ImageRect::width),
                                    member(u"height", &ImageRect::height)};
};
template <> struct Fields<Item::Arrow> {
    static constexpr std::tuple all{member(u"start", &Item::Arrow::start), member(u"end", &Item::Arrow::end)};
};
template <> struct Fields<Item::Rectangle> {
    static constexpr std::tuple all{member(u"rect", &Item::Rectangle::rect)};
};
template <> struct Fields<Item::RoundedBox> {
    static constexpr std::tuple all{member(u"rect", &Item::RoundedBox::rect),
                                    member(u"cornerRadius", &Item::RoundedBox::cornerRadius)};
};
template <> struct Fields<Item::StepBadge> {
    static constexpr std::tuple all{member(u"center", &Item::StepBadge::center),
                                    member(u"number", &Item::StepBadge::number),
                                    member(u"radius", &Item::StepBadge::radius)};
};
template <> struct Fields<Item::FreehandPen> {
    static constexpr std::tuple all{member(u"points", &Item::FreehandPen::points)};
};
template <> struct Fields<Item::Highlighter> {
    static constexpr std::tuple all{member(u"points", &Item::Highlighter::points)};
};
template <> struct Fields<Item::TextLabel> {
    static constexpr std::tuple all{member(u"origin", &Item::TextLabel::origin),
                                    member(u"text", &Item::TextLabel::text),
                                    member(u"fontSize", &Item::TextLabel::fontSize),
                                    member(u"hasPillBackground", &Item::TextLabel::hasPillBackground)};
};
template <> struct Fields<Item::Redaction> {
    static constexpr std::tuple all{member(u"rect", &Item::Redaction::rect),
                                    member(u"style", &Item::Redaction::style),
                                    member(u"intensity", &Item::Redaction::intensity)};
};
template <> struct Fields<Item::Spotlight> {
    static constexpr std::tuple all{member(u"rect", &Item::Spotlight::rect),
                                    member(u"cornerRadius", &Item::Spotlight::cornerRadius),
                                    member(u"dimOpacity", &Item::Spotlight::dimOpacity)};
};
template <> struct Fields<Item::Ruler> {
    static constexpr std::tuple all{member(u"start", &Item::Ruler::start), member(u"end", &Item::Ruler::end)};
};
template <> struct Fields<AnnotationItem> {
    static constexpr std::tuple all{member(u"id", &Item::id), member(u"kind", &Item::kind),
                                    member(u"color", &Item::color),
                                    member(u"strokeWidth", &Item::strokeWidth)};
};
template <> struct Fields<BeautifierConfig> {
    static constexpr std::tuple all{member(u"isEnabled", &BeautifierConfig::isEnabled),
                                    member(u"preset", &BeautifierConfig::preset),
                                    member(u"padding", &BeautifierConfig::padding),
                                    member(u"cornerRadius", &BeautifierConfig::cornerRadius),
                                    member(u"shadowRadius", &BeautifierConfig::shadowRadius),
                                    member(u"shadowOpacity", &BeautifierConfig::shadowOpacity)};
};

void write(OrderedJsonWriter& w, const Kind& value);
template <Described T> void write(OrderedJsonWriter& w, const T& value);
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

template <Described T> void writeFields(OrderedJsonWriter& w, const T& value) {
    std::apply([&](const auto&... f) { (field(w, QStringView(f.key), value.*(f.member)), ...); },
               Fields<T>::all);
}

template <Described T> void write(OrderedJsonWriter& w, const T& value) {
    w.beginObject();
    writeFields(w, value);
    w.endObject();
}

void write(OrderedJsonWriter& w, const Kind& value) {
    w.beginObject();
    w.key(kKindKeys[value.index()]);
    w.beginObject();
    std::visit([&w](const auto& payload) { writeFields(w, payload); }, value);
    w.endObject();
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

    template <Described T> void readFields(const QJsonObject& object, T& out) {
        std::apply([&](const auto&... f) { (get(object, QString::fromUtf16(f.key), out.*(f.member)), ...); },
                   Fields<T>::all);
    }

    template <Described T> void read(const QJsonValue& value, T& out) { readFields(object(value), out); }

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
        std::visit([&](auto& kind) { readFields(payload, kind); }, out);
        path_.removeLast();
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
