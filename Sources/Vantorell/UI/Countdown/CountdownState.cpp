#include "Vantorell/UI/Countdown/CountdownState.h"

namespace vantorell {

void CountdownState::setTotalSeconds(int value) {
    totalSeconds_ = value;
    emit totalSecondsChanged();
}

void CountdownState::setRemainingSeconds(int value) {
    remainingSeconds_ = value;
    emit remainingSecondsChanged();
}

void CountdownState::setProgress(double value) {
    progress_ = value;
    emit progressChanged();
}

void CountdownState::setLabel(const QString& value) {
    label_ = value;
    emit labelChanged();
}

} // namespace vantorell
