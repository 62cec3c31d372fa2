#pragma once

#include "VantorellCore/Services/LoupeSample.h"

#include <QWidget>

class QComboBox;

namespace vantorell {

class AnnotatorView;

// Plain stand-ins for the annotator's toolbar, crop bar and loupe, kept until
// their full forms take their places through the view's and workspace's setters.

// A tool chooser, Auto-Redact with its banner, Beautify and the four export buttons.
class PlainToolbar : public QWidget {
    Q_OBJECT
public:
    PlainToolbar(AnnotatorView& view, QWidget* parent = nullptr);
    QComboBox* toolChooser() const { return tools_; }

private:
    QComboBox* tools_;
};

// "Apply Crop" and "Cancel" for the pending crop.
class PlainCropBar : public QWidget {
    Q_OBJECT
public:
    PlainCropBar(AnnotatorView& view, QWidget* parent = nullptr);
};

// The magnified pixels around the pointer, as a square grid.
class PlainLoupe : public QWidget {
    Q_OBJECT
public:
    explicit PlainLoupe(QWidget* parent = nullptr);
    void setSample(const LoupeSample& sample);
    const LoupeSample& sample() const { return sample_; }
    QSize sizeHint() const override { return QSize(110, 110); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LoupeSample sample_{SampledPixelColor(0, 0, 0, 0, 0), {}, 0};
};

} // namespace vantorell
