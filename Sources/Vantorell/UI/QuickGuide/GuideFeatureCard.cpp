#include "Vantorell/UI/QuickGuide/GuideFeatureCard.h"

#include "Vantorell/Services/Input/VantorellHotkey.h"

#include <iterator>

namespace vantorell {

std::vector<GuideFeatureCard> GuideFeatureCard::builtInCards(const QString& cloudHost) {
    struct Row {
        const char* symbol;
        const char* title;
        const char* tag;
        QString description;
    };
    const Row rows[] = {
        {"crop", "Area, Window & Full Screen", "Ctrl+Shift+6/7/8",
         QStringLiteral("Snap a custom region, hover-pick any window with native shadows, or grab your full "
                        "Retina screen in one click.")},
        {"arrow.up.and.down.text.horizontal", "Scrolling Capture & Stitch", "v2.1",
         QStringLiteral(
             "Auto-scroll tall pages with Vision registration, trim sticky headers and footers, and "
             "stitch into one seamless image.")},
        {"timer", "3s & 5s Delayed Timer", "Timer",
         QStringLiteral(
             "Run a daylight countdown HUD so you have time to open menus or hover tooltips before "
             "Vantorell snaps.")},
        {"text.viewfinder", "Vision OCR & QR / Barcodes", "Ctrl+Shift+9",
         QStringLiteral(
             "Drag over text, QR codes, or barcodes to copy extracted text, URLs, tracking numbers, "
             "or SKUs straight to clipboard.")},
        {"video.fill", "MP4 & GIF Video + Audio", "Ctrl+Shift+0",
         QStringLiteral(
             "Record H.264 MP4 with System Audio and Mic, or smooth looping GIFs with optional Warm "
             "Gold Click Highlights and Keystroke HUD.")},
        {"sparkles", "Cloud Extract JSON & Vision AI", "Cloud AI",
         QStringLiteral("Turn any capture or scrolled page into clean structured JSON via ") + cloudHost +
             QStringLiteral(
                 "\u2014no local Ollama setup needed (optional Ollama / LM Studio also supported).")},
        {"hand.draw", "Quick-Overlay & Drag-and-Drop", "1-Drag",
         QStringLiteral(
             "Captures pop up in the bottom-left corner so you can drag PNGs, MP4s, or GIFs directly "
             "into Slack, Mail, or File Manager.")},
        {"pin.fill", "Pin Floating on Screen", "Pin",
         QStringLiteral(
             "Turn any screenshot into an always-on-top resizable reference window with hover opacity "
             "toggle while you work.")},
        {"arrow.up.right", "Arrows, Shapes, Pen & 1-2-3 Steps", "Annotate",
         QStringLiteral("Mark up captures with arrows, boxes, pen, highlighter, text pills, and "
                        "auto-incrementing 1-2-3 callout badges.")},
        {"sun.max.circle", "Spotlight Dimmer", "Spotlight",
         QStringLiteral(
             "Drag over the UI element that matters to gently dim the surroundings while keeping your "
             "focal area crisp and bright.")},
        {"wand.and.stars", "1-Click Smart Auto-Redact", "Privacy",
         QStringLiteral(
             "Scan with Tesseract OCR to pixelate emails, phones, API keys, and dollar figures in one "
             "undoable click.")},
        {"eyedropper", "Pixel Ruler & Color Loupe", "Precision",
         QStringLiteral(
             "Measure exact W \u00d7 H pixel distances in Warm Gold, or hover with the zoomed pixel "
             "loupe to click-copy any #HEX color.")},
        {"sparkles.rectangle.stack", "Background Beautifier", "Beautify",
         QStringLiteral(
             "Add rounded corners, soft Apple-grade shadows, and Warm Alabaster, Tessoral Gold, Clean "
             "Slate, or Fernwhist Blue backdrops.")},
        {"clock.arrow.circlepath", "Capture History Shelf (Last 15)", "History",
         QStringLiteral(
             "Revisit your last 15 screenshots and recordings anytime from the Quick-Capture Bar or "
             "Menu Bar to Copy, Annotate, or Pin.")},
    };
    std::vector<GuideFeatureCard> cards;
    cards.reserve(std::size(rows));
    for (const Row& row : rows)
        cards.push_back({QUuid::createUuid(), QString::fromUtf8(row.symbol), QString::fromUtf8(row.title),
                         row.description, QString::fromUtf8(row.tag)});
    return cards;
}

std::vector<GuideShortcut> GuideShortcut::globalHotkeys() {
    return {
        {QStringLiteral("Capture Area"), displayShortcut(VantorellHotkey::captureArea)},
        {QStringLiteral("Window"), displayShortcut(VantorellHotkey::captureWindow)},
        {QStringLiteral("Full Screen"), displayShortcut(VantorellHotkey::captureFullScreen)},
        {QStringLiteral("OCR / QR"), displayShortcut(VantorellHotkey::captureOCR)},
        {QStringLiteral("Record Video"), displayShortcut(VantorellHotkey::toggleRecord)},
    };
}

} // namespace vantorell
