#pragma once

#include <QWidget>

namespace vantorell {

// A plain stand-in for the annotator's beautifier sidebar, kept until its full form takes its
// place through the view's setter.

// The empty panel where the backdrop settings will be.
class PlainBeautifierSidebar : public QWidget {
    Q_OBJECT
public:
    explicit PlainBeautifierSidebar(QWidget* parent = nullptr);
};

} // namespace vantorell
