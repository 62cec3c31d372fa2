#pragma once

#include <QObject>
#include <QString>

namespace vantorell {

// What the countdown card shows. Outlives each countdown and keeps its last values until the next
// one starts.
class CountdownState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int totalSeconds READ totalSeconds NOTIFY totalSecondsChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
public:
    using QObject::QObject;

    int totalSeconds() const { return totalSeconds_; }
    int remainingSeconds() const { return remainingSeconds_; }
    // The fraction of time left, from 1 down to 0.
    double progress() const { return progress_; }
    const QString& label() const { return label_; }

    void setTotalSeconds(int value);
    void setRemainingSeconds(int value);
    void setProgress(double value);
    void setLabel(const QString& value);

signals:
    void totalSecondsChanged();
    void remainingSecondsChanged();
    void progressChanged();
    void labelChanged();

private:
    int totalSeconds_ = 3;
    int remainingSeconds_ = 3;
    double progress_ = 1.0;
    QString label_ = QStringLiteral("Timed Capture");
};

} // namespace vantorell
