#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantorell {

// One feature presented by the quick-start guide.
struct GuideFeatureCard {
    // Only tells the cards of one guide apart; new for every card of every guide.
    QUuid id;
    QString symbol;
    QString title;
    QString description;
    // A short label in a capsule beside the title; none shows no capsule.
    std::optional<QString> tag;

    // The guide's fourteen cards in order, with `cloudHost` named in the cloud extraction card.
    static std::vector<GuideFeatureCard> builtInCards(const QString& cloudHost);
};

// A global shortcut as the guide lists it.
struct GuideShortcut {
    QString label;
    QString keys;

    // The five global hotkeys, in order.
    static std::vector<GuideShortcut> globalHotkeys();
};

} // namespace vantorell
