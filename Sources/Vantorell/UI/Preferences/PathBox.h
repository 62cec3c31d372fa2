#pragma once

#include "Vantorell/UI/Common/RoundedPanel.h"

namespace vantorell {

// A read-only path on one line, cut in the middle when it does not fit so that both the start
// and the folder's own name stay readable.
class PathBox : public RoundedPanel {
    Q_OBJECT
public:
    explicit PathBox(QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    void setPath(const QString& path);
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
};

} // namespace vantorell
