// Auto-Redact as the user reaches it: another program shows an e-mail address or a private key, a
// capture of it opens in the annotator from the card, one click on Auto-Redact pixelates what is
// sensitive and Ctrl+S saves the redacted composite.
#include "EndToEnd/EndToEndSupport.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"

#include "VantorellCore/Recognition/OCRService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace vantorell {
namespace {

using testing::end_to_end::cardButtonCentre;
using testing::end_to_end::displaySize;
using testing::end_to_end::pollUntil;
using testing::end_to_end::waitUntil;

// Pixels dark enough to be the message's text, right of the window's stippled left edge.
int darkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 16; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 60;
    return count;
}

// A capture before and after Auto-Redact: the card's image and the composite saved with Ctrl+S.
struct RedactedCapture {
    QImage capture;
    QImage redacted;
};

class AutoRedactEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    void click(QPoint at) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // Starts the application, captures `area` with the area hotkey, opens the capture in the
    // annotator from the card, clicks Auto-Redact and saves the composite until one comes back for
    // which `done` holds: the scan ends when recognition has read the capture. The last composite
    // saved is returned either way.
    RedactedCapture captureAndAutoRedact(const QRect& area,
                                         const std::function<bool(const RedactedCapture&)>& done) {
        RedactedCapture result;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(VANTORELL_APP_PATH), {});
        if (!app.waitForStarted(10000)) {
            ADD_FAILURE() << "the application did not start";
            return result;
        }
        const QStringList before = dragImages();
        if (!pressHotkeyForOverlay("6")) {
            ADD_FAILURE() << "no overlay for the area hotkey";
            return result;
        }
        dragArea(area.topLeft(), area.bottomRight());
        result.capture = cardImageAfter(before).convertToFormat(QImage::Format_RGB32);
        if (result.capture.isNull()) {
            ADD_FAILURE() << "no capture";
            return result;
        }

        // The card may still be settling when the capture's file appears: a click that found no
        // button yet is made again.
        const QPoint annotate = cardButtonCentre(displaySize, QStringLiteral("Annotate"));
        std::optional<std::pair<QRect, QString>> window;
        const bool opened = waitUntil([&] {
            click(annotate);
            return waitUntil(
                [&] { return (window = visibleWindow(QStringLiteral("Vantorell Annotator"))).has_value(); },
                10000);
        });
        if (!opened) {
            ADD_FAILURE() << "no annotator";
            return result;
        }
        // A loaded machine may still be placing and laying out the window when it first shows:
        // its size is read, and the button clicked, once it holds still.
        QImage settled;
        waitUntil(
            [&] {
                window = visibleWindow(QStringLiteral("Vantorell Annotator"));
                if (!window)
                    return false;
                const QImage shot = screenshot().copy(window->first);
                const bool still = shot == settled;
                settled = shot;
                return still;
            },
            60000);
        if (!window) {
            ADD_FAILURE() << "the annotator went";
            return result;
        }
        const QRect frame = window->first;

        // Where Auto-Redact sits in a window of that size: the same window, laid out here.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        MainMenu menu(nullptr);
        AnnotatorWindowController controller(Scheduler::shared(),
                                             [&](QWidget* parent) { return menu.makeMenuBar(parent); });
        AnnotatorView* model =
            controller.openAnnotator(QImage(result.capture.size(), QImage::Format_RGB32), {});
        model->resize(frame.size());
        // The toolbar settles in a few passes as titles give way to icons in a narrower window.
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
        QAbstractButton* autoRedact = nullptr;
        for (QAbstractButton* button : model->toolbar()->findChildren<QAbstractButton*>())
            if (button->accessibleName() == QStringLiteral("Auto-Redact"))
                autoRedact = button;
        if (autoRedact == nullptr) {
            ADD_FAILURE() << "no Auto-Redact button";
            return result;
        }
        click(frame.topLeft() + autoRedact->mapTo(model, autoRedact->rect().center()));

        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window->second});
        waitUntil(
            [&] {
                const int savedBefore = int(files(saveFolder(), QStringLiteral("*.png")).size());
                xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
                if (!waitUntil(
                        [&] { return files(saveFolder(), QStringLiteral("*.png")).size() > savedBefore; }))
                    return false;
                const QString newest = files(saveFolder(), QStringLiteral("*.png")).constLast();
                waitUntil([&] {
                    return !(result.redacted = QImage(QDir(saveFolder()).filePath(newest))).isNull();
                });
                result.redacted = result.redacted.convertToFormat(QImage::Format_RGB32);
                return !result.redacted.isNull() && done(result);
            },
            60000);
        return result;
    }
};

TEST_F(AutoRedactEndToEndTest, OneClickPixelatesTheAddressInTheCapture) {
    otherApp.setProcessEnvironment(environment);
    otherApp.start(QStringLiteral("xmessage"),
                   {QStringLiteral("-geometry"), QStringLiteral("+120+100"), QStringLiteral("-buttons"),
                    QString(), QStringLiteral("-fn"), QStringLiteral("10x20"),
                    QStringLiteral(" \n   alice@example.com   \n ")});
    ASSERT_TRUE(otherApp.waitForStarted(10000));
    std::optional<std::pair<QRect, QString>> message;
    ASSERT_TRUE(waitUntil([&] { return (message = visibleWindow(QStringLiteral("xmessage"))).has_value(); }));
    // Inside the window's border, whose stipple is no text.
    const QRect area = message->first.adjusted(8, 8, -8, -8);

    int textPixels = 0;
    const RedactedCapture shots = captureAndAutoRedact(area, [&](const RedactedCapture& shot) {
        textPixels = darkPixels(shot.capture);
        return darkPixels(shot.redacted) < textPixels / 4;
    });
    ASSERT_FALSE(shots.capture.isNull());
    ASSERT_GT(textPixels, 100);
    EXPECT_LT(darkPixels(shots.redacted), textPixels / 4) << "of " << textPixels;
    EXPECT_EQ(shots.redacted.size(), shots.capture.size());
    EXPECT_EQ(app.state(), QProcess::Running);
}

// Rows [top, bottom) of a capture that hold one line of a terminal's text, with the dark pixels
// (its ink) in them.
struct TextRow {
    int top = 0;
    int bottom = 0;
    QList<QPoint> ink;
};

bool isInk(QRgb pixel) {
    return qGray(pixel) < 128;
}

// The text rows of `image`, dark text on white, from top to bottom: runs of rows holding ink.
QList<TextRow> textRows(const QImage& image) {
    QList<TextRow> rows;
    bool inRow = false;
    for (int y = 0; y < image.height(); ++y) {
        QList<QPoint> ink;
        for (int x = 0; x < image.width(); ++x)
            if (isInk(image.pixel(x, y)))
                ink << QPoint(x, y);
        if (ink.isEmpty()) {
            inRow = false;
            continue;
        }
        if (!inRow)
            rows.append({y, y, {}});
        inRow = true;
        rows.last().bottom = y + 1;
        rows.last().ink += ink;
    }
    return rows;
}

// The share of `ink` that is still dark in `redacted`: about none where a redaction lies over it.
double shareStillDark(const QList<QPoint>& ink, const QImage& redacted) {
    if (ink.isEmpty())
        return 0;
    qsizetype dark = 0;
    for (const QPoint& point : ink)
        dark += isInk(redacted.pixel(point));
    return double(dark) / double(ink.size());
}

// Lines without their spaces: the recogniser splits long runs of base64 here and there.
QString compact(const QString& text) {
    QString result = text;
    result.remove(QRegularExpression(QStringLiteral("\\s")));
    return result;
}

struct TerminalKeyCase {
    const char* algorithm;
    int fontSize;
};

class AutoRedactTerminalKeyEndToEndTest : public AutoRedactEndToEndTest,
                                          public ::testing::WithParamInterface<TerminalKeyCase> {};

// A freshly made private key shown by `cat` in xterm, below a line of ordinary text holding an
// e-mail address, in DejaVu Sans Mono at the size a user picks. One click covers every line of the
// key, its armour lines included, and the whole address; "mail" and "now" beside the address stay
// readable. Judged by the pixels xterm drew and by reading the redacted image again.
TEST_P(AutoRedactTerminalKeyEndToEndTest, EveryLineOfTheKeyAndTheWholeAddressAreCovered) {
    const TerminalKeyCase& keyCase = GetParam();
    QTemporaryDir keys;
    ASSERT_TRUE(keys.isValid());
    const QString keyPath = keys.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    QStringList options{QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                        QString::fromLatin1(keyCase.algorithm), QStringLiteral("-out"), keyPath};
    options << (QByteArray(keyCase.algorithm) == "RSA"
                    ? QStringList{QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048")}
                    : QStringList{QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256")});
    openssl.start(QStringLiteral("openssl"), options);
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile keyFile(keyPath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QStringList keyLines = QString::fromLatin1(keyFile.readAll()).trimmed().split(QLatin1Char('\n'));
    ASSERT_TRUE(keyLines.first().startsWith(QLatin1String("-----BEGIN PRIVATE KEY")));

    const QString prose = QStringLiteral("mail maria.lopez@example.com now");
    // The cursor hidden, so that every row of ink is text. Once the key is out the terminal's
    // title changes: xterm has taken in everything before it by then, however long a loaded
    // machine makes it take after the window shows.
    startProgram(
        QStringLiteral("xterm"),
        {QStringLiteral("-T"), QStringLiteral("key-in-terminal"), QStringLiteral("-geometry"),
         QStringLiteral("68x%1+20+10").arg(keyLines.size() + 2), QStringLiteral("-fa"),
         QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QString::number(keyCase.fontSize),
         QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black"),
         QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("printf '\\033[?25l%1\\n'; cat \"$0\"; printf '\\033]2;key-shown\\007'; exec sleep 600")
             .arg(prose),
         keyPath});
    const auto terminal = waitForWindow(QStringLiteral("^key-shown$"));
    ASSERT_TRUE(terminal.has_value());
    // Inside the window's border.
    const QRect area = terminal->frame.adjusted(2, 2, -3, -3);
    // What xterm took in may still be on its way to the screen: captured once the screen there
    // holds still.
    QImage shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = screenshot().copy(area);
            const bool still = shot == shown;
            shown = shot;
            return still;
        },
        60000))
        << "the terminal never held still";

    const int lineCount = int(keyLines.size()) + 1;
    const RedactedCapture shots = captureAndAutoRedact(area, [&](const RedactedCapture& shot) {
        return shot.redacted.size() == shot.capture.size() && shot.redacted != shot.capture;
    });
    ASSERT_FALSE(shots.capture.isNull());
    ASSERT_FALSE(shots.redacted.isNull());
    ASSERT_EQ(shots.redacted.size(), shots.capture.size());
    const QList<TextRow> rows = textRows(shots.capture);
    ASSERT_EQ(rows.size(), lineCount) << "text rows in the capture";

    // The address and the words beside it, by the columns of the monospace cells: "m" and "w" fill
    // theirs, so the row's ink spans the line's cells.
    const TextRow& proseRow = rows.first();
    int left = shots.capture.width();
    int right = 0;
    for (const QPoint& point : proseRow.ink) {
        left = std::min(left, point.x());
        right = std::max(right, point.x() + 1);
    }
    const double cell = double(right - left) / double(prose.size());
    const qsizetype addressStart = prose.indexOf(QLatin1Char('m'), 1);
    const qsizetype addressEnd = prose.lastIndexOf(QLatin1Char(' '));
    QList<QPoint> address;
    QList<QPoint> beside;
    for (const QPoint& point : proseRow.ink) {
        const double column = (point.x() - left) / cell;
        (column >= double(addressStart) && column < double(addressEnd) ? address : beside) << point;
    }
    EXPECT_LT(shareStillDark(address, shots.redacted), 0.05) << "the address " << prose.toStdString();
    EXPECT_GT(shareStillDark(beside, shots.redacted), 0.9) << "the words beside the address";

    for (qsizetype line = 0; line < keyLines.size(); ++line) {
        EXPECT_LT(shareStillDark(rows.at(line + 1).ink, shots.redacted), 0.05)
            << "key line " << line << ": " << keyLines.at(line).toStdString();
    }

    // Read again, the redacted capture gives away no piece of the key.
    const QString reread = compact(QCoro::waitFor(OCRService::recognizeText(shots.redacted)).text);
    EXPECT_FALSE(reread.contains(QLatin1String("PRIVATEKEY"))) << reread.toStdString();
    for (const QString& line : keyLines.mid(1, keyLines.size() - 2)) {
        for (qsizetype at = 0; at + 12 <= line.size(); at += 12) {
            EXPECT_FALSE(reread.contains(line.mid(at, 12)))
                << line.toStdString() << " in " << reread.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KeysAndSizes, AutoRedactTerminalKeyEndToEndTest,
                         ::testing::Values(TerminalKeyCase{"RSA", 10}, TerminalKeyCase{"RSA", 16},
                                           TerminalKeyCase{"EC", 10}, TerminalKeyCase{"EC", 16}),
                         [](const ::testing::TestParamInfo<TerminalKeyCase>& info) {
                             return std::string(info.param.algorithm) + "_" +
                                    std::to_string(info.param.fontSize);
                         });

// What a terminal shows, row by row, and what Auto-Redact must do with each row.
enum class RowRole {
    secret,   // every pixel of its text covered
    readable, // its text left as drawn
    address,  // the columns of an address covered, the words beside it readable
};

struct TerminalRow {
    QString text;
    RowRole role;
};

struct TerminalCase {
    const char* name;
    const char* program;
    // Empty for xterm's default bitmap font (6x13).
    const char* font;
    int size;
    bool dark;
    bool contact;
    bool privateKey;
    bool publicThings;
};

constexpr int kTerminalColumns = 80;

// Base64 from a seeded generator after a fixed opening: the shape of a public key, a signature or
// a key's body, with nothing in it that is anyone's secret.
QString base64Run(const QString& opening, int length, std::uint32_t seed) {
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    std::mt19937 random(seed);
    QString text = opening;
    while (text.size() < length)
        text += alphabet.at(qsizetype(random() % 64));
    return text;
}

QStringList wrapped(const QString& text, int width) {
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += width)
        lines << text.mid(at, width);
    return lines;
}

// What is plainly no secret: the lines of an authorized_keys file, a text file through the base64
// tool, an SSH signature and a PGP signature as a commit shows it.
QStringList publicLines() {
    QStringList lines;
    lines << QStringLiteral("ssh-rsa ") +
                 base64Run(QStringLiteral("AAAAB3NzaC1yc2EAAAADAQABAAABAQ"), 372, 11) +
                 QStringLiteral(" deploy@build-01");
    lines << QStringLiteral("ssh-ed25519 ") + base64Run(QStringLiteral("AAAAC3NzaC1lZDI1NTE5AAAAI"), 68, 12) +
                 QStringLiteral(" ci@runner");
    const QByteArray plain = "The quick brown fox jumps over the lazy dog.\n"
                             "Meeting notes: ship the release on Friday, review the docs.\n"
                             "Nothing secret here, just a plain text file for testing.\n";
    lines += wrapped(QString::fromLatin1(plain.toBase64()), 76);
    lines << QStringLiteral("-----BEGIN SSH SIGNATURE-----");
    lines += wrapped(base64Run(QStringLiteral("U1NIU0lHAAAAAQAAADMAAAALc3NoLWVkMjU1MTkAAAAg"), 214, 13), 70);
    lines << QStringLiteral("-----END SSH SIGNATURE-----");
    lines << QStringLiteral("gpgsig -----BEGIN PGP SIGNATURE-----") << QStringLiteral(" ");
    for (const QString& line :
         wrapped(base64Run(QStringLiteral("iHUEABYKAB0WIQR5N0tdluW4OiX2"), 186, 14), 64))
        lines << QStringLiteral(" ") + line;
    lines << QStringLiteral(" =14vM") << QStringLiteral(" -----END PGP SIGNATURE-----");
    return lines;
}

class AutoRedactTerminalEndToEndTest : public AutoRedactEndToEndTest,
                                       public ::testing::WithParamInterface<TerminalCase> {};

// Terminals as users run them, dark and light, in their bitmap font and in DejaVu Sans Mono at 10
// and 16 points: a line of prose holding an address, an address and a number of their own, a
// private key from openssl, and things that look like keys but are public. One click covers every
// row of the key and each address and number whole, and leaves the public things readable. Judged
// by the pixels the terminal drew, row by row, against the composite saved after the click.
TEST_P(AutoRedactTerminalEndToEndTest, SecretsAreCoveredWholeAndPublicThingsStayReadable) {
    const TerminalCase& terminalCase = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList shown;
    QList<TerminalRow> rows;
    int terminalRows = 0;
    const auto show = [&](const QStringList& lines, RowRole role) {
        shown += lines;
        for (const QString& line : lines) {
            // The terminal wraps a long line into rows of its width; a blank line draws no ink.
            for (const QString& row : wrapped(line, kTerminalColumns)) {
                ++terminalRows;
                if (!row.trimmed().isEmpty())
                    rows.append({row, role});
            }
        }
    };
    if (terminalCase.contact) {
        show({QStringLiteral("Write to maria.lopez@example.com for the contract.")}, RowRole::address);
        show({QStringLiteral("first.last+tag@mail.sub.example.org"), QStringLiteral("415-555-0132")},
             RowRole::secret);
    }
    if (terminalCase.privateKey) {
        const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"),
                       QStringLiteral("-out"), keyPath});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0);
        QFile keyFile(keyPath);
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
        show(QString::fromLatin1(keyFile.readAll()).trimmed().split(QLatin1Char('\n')), RowRole::secret);
    }
    if (terminalCase.publicThings)
        show(publicLines(), RowRole::readable);
    QFile text(folder.filePath(QStringLiteral("shown.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(shown.join(QLatin1Char('\n')).toLatin1() + '\n');
    text.close();

    const QString title = QStringLiteral("redact-") + QString::fromLatin1(terminalCase.name);
    const QString geometry = QStringLiteral("%1x%2+10+10").arg(kTerminalColumns).arg(terminalRows + 1);
    const QString background = terminalCase.dark ? QStringLiteral("black") : QStringLiteral("white");
    const QString foreground = terminalCase.dark ? QStringLiteral("white") : QStringLiteral("black");
    // The cursor hidden, so that every row of ink is text.
    const QStringList command{QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("printf '\\033[?25l'; cat \"$0\"; exec sleep 600"),
                              text.fileName()};
    QStringList arguments;
    if (QByteArray(terminalCase.program) == "urxvt") {
        arguments << QStringLiteral("+sb") << QStringLiteral("-title") << title << QStringLiteral("-fn")
                  << QStringLiteral("xft:%1:size=%2")
                         .arg(QString::fromLatin1(terminalCase.font))
                         .arg(terminalCase.size);
    } else {
        arguments << QStringLiteral("-T") << title;
        if (*terminalCase.font == '\0')
            arguments << QStringLiteral("-fn") << QStringLiteral("6x13");
        else
            arguments << QStringLiteral("-fa") << QString::fromLatin1(terminalCase.font)
                      << QStringLiteral("-fs") << QString::number(terminalCase.size);
    }
    arguments << QStringLiteral("-geometry") << geometry << QStringLiteral("-bg") << background
              << QStringLiteral("-fg") << foreground << command;
    startProgram(QString::fromLatin1(terminalCase.program), arguments);
    const auto terminal = waitForWindow(QStringLiteral("^") + title + QStringLiteral("$"));
    ASSERT_TRUE(terminal.has_value());
    // Inside the window's border.
    const QRect area = terminal->frame.adjusted(1, 1, -2, -2);
    // The terminal maps its window before the text arrives.
    const auto lightText = [&](QImage image) {
        if (terminalCase.dark)
            image.invertPixels();
        return image;
    };
    ASSERT_TRUE(pollUntil([&] { return textRows(lightText(screenshot().copy(area))).size() == rows.size(); }))
        << "the terminal shows no text";

    const RedactedCapture shots = captureAndAutoRedact(area, [&](const RedactedCapture& shot) {
        return shot.redacted.size() == shot.capture.size() && shot.redacted != shot.capture;
    });
    ASSERT_FALSE(shots.capture.isNull());
    ASSERT_FALSE(shots.redacted.isNull());
    ASSERT_EQ(shots.redacted.size(), shots.capture.size());
    // Dark text on a light terminal, or light text on a dark one: what is told apart is the same.
    const QImage capture = lightText(shots.capture);
    const QImage redacted = lightText(shots.redacted);
    const QList<TextRow> inkRows = textRows(capture);
    ASSERT_EQ(inkRows.size(), rows.size()) << "text rows in the capture";

    // Columns of the terminal's cells, from its first column's ink and the width of its rows.
    int left = capture.width();
    int right = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (const QPoint& point : inkRows.at(i).ink) {
            left = std::min(left, point.x());
            if (rows.at(i).text.size() == kTerminalColumns)
                right = std::max(right, point.x() + 1);
        }
    }
    const double cell = right > left ? double(right - left) / kTerminalColumns
                                     : double(area.width()) / (kTerminalColumns + 0.5);

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TerminalRow& row = rows.at(i);
        SCOPED_TRACE(row.text.toStdString());
        const QList<QPoint>& ink = inkRows.at(i).ink;
        switch (row.role) {
        case RowRole::secret:
            EXPECT_LT(shareStillDark(ink, redacted), 0.05) << "row " << i << " stays readable";
            break;
        case RowRole::readable:
            EXPECT_GT(shareStillDark(ink, redacted), 0.95) << "row " << i << " is covered";
            break;
        case RowRole::address: {
            const qsizetype start = row.text.indexOf(QLatin1String("maria"));
            const qsizetype end = row.text.indexOf(QLatin1String(" for"));
            QList<QPoint> address;
            QList<QPoint> beside;
            for (const QPoint& point : ink) {
                const double column = (point.x() - left) / cell;
                (column >= double(start) && column < double(end) ? address : beside) << point;
            }
            EXPECT_LT(shareStillDark(address, redacted), 0.05) << "the address";
            EXPECT_GT(shareStillDark(beside, redacted), 0.9) << "the words beside the address";
            break;
        }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AutoRedactTerminalEndToEndTest,
    ::testing::Values(
        TerminalCase{"xterm_fixed_dark", "xterm", "", 0, true, true, true, true},
        TerminalCase{"xterm_10_dark", "xterm", "DejaVu Sans Mono", 10, true, true, false, true},
        TerminalCase{"xterm_16_light", "xterm", "DejaVu Sans Mono", 16, false, false, false, true},
        TerminalCase{"urxvt_16_dark", "urxvt", "DejaVu Sans Mono", 16, true, false, true, false},
        TerminalCase{"urxvt_10_light", "urxvt", "DejaVu Sans Mono", 10, false, true, true, false},
        TerminalCase{"urxvt_10_dark", "urxvt", "DejaVu Sans Mono", 10, true, true, false, true}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });
} // namespace
} // namespace vantorell
