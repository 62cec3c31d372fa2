#pragma once

#include "ScopedVariable.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace vantorell::testing {

// A private PulseAudio daemon for tests of audio capture: two null sinks, one the default sink
// (what the system plays, recorded through its monitor) and one whose monitor is the default
// source (the microphone). Runs with its own runtime and home folders, so nothing is shared with
// the user's own sound server, and stops when destroyed.
class PulseAudioServer {
public:
    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    bool isRunning() const { return running_; }
    // Why the daemon could not start, for the test's failure message.
    const QString& error() const { return error_; }
    // Such as "unix:/tmp/.../native", the form PULSE_SERVER takes.
    QString address() const;

    // Kills the daemon at once (SIGKILL), as a crash would: its clients lose their connection.
    void crash();

    // How far ahead of what is heard a player hands its sound over: 20 ms, or as much as the
    // player's own default (seconds), as ordinary players buffer.
    enum class Buffering { lowLatency, playerDefault };
    // Starts playing `seconds` of a sine at `frequency` Hz into `sink`; the sound plays on while the
    // test goes on. False when the player could not start.
    bool play(const QString& sink, double frequency, double seconds, Buffering buffering = Buffering::lowLatency);
    // Makes the default source one that sings a sine at `frequency` Hz as it is taken, as a
    // microphone hears a steady sound around it: no player ahead of it, and none to run dry. False
    // when it could not be made.
    bool sing(double frequency);

    // How far ahead of playing it `sink` has rendered what plays, and how far ahead it renders as
    // its streams ask, in microseconds, as the daemon reports them; none when it does not say.
    struct Lead {
        qint64 rendered = 0;
        qint64 configured = 0;
    };
    std::optional<Lead> lead(const QString& sink) const;

    static constexpr const char* speakers = "vantorell_speakers";
    static constexpr const char* microphone = "vantorell_microphone";

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    std::vector<std::unique_ptr<QProcess>> players_;
    bool running_ = false;
    QString error_;
};

// Points PULSE_SERVER at `server` for the life of this object and restores the old value after.
class ScopedPulseServer {
public:
    explicit ScopedPulseServer(const PulseAudioServer& server);
    ~ScopedPulseServer();
    ScopedPulseServer(const ScopedPulseServer&) = delete;
    ScopedPulseServer& operator=(const ScopedPulseServer&) = delete;

private:
    ScopedVariable server_;
};

} // namespace vantorell::testing
