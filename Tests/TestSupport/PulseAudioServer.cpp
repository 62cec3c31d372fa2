#include "PulseAudioServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace vantorell::testing {

namespace {

QProcessEnvironment privateEnvironment(const QString& folder, const QString& address) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/home/.config"));
    environment.insert(QStringLiteral("PULSE_SERVER"), address);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

} // namespace

PulseAudioServer::PulseAudioServer() {
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString path = folder_.path();
    for (const char* sub : {"/home/.config", "/runtime"})
        QDir().mkpath(path + QLatin1String(sub));
    QFile::setPermissions(path + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString script = path + QStringLiteral("/default.pa");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write the daemon's script");
        return;
    }
    file.write(QStringLiteral("load-module module-null-sink sink_name=%1 rate=48000 channels=2\n"
                              "load-module module-null-sink sink_name=%2 rate=48000 channels=2\n"
                              "load-module module-native-protocol-unix auth-anonymous=1 socket=%3/native\n"
                              "set-default-sink %1\n"
                              "set-default-source %2.monitor\n")
                   .arg(QLatin1String(speakers), QLatin1String(microphone), path)
                   .toUtf8());
    file.close();

    daemon_.setProcessEnvironment(privateEnvironment(path, address()));
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--disallow-exit"), QStringLiteral("--disable-shm=yes"),
                   QStringLiteral("--file=") + script});
    if (!daemon_.waitForStarted(-1)) {
        error_ = QStringLiteral("pulseaudio could not be started (is the pulseaudio package installed?)");
        return;
    }
    // Ready once a client is answered, however long a loaded machine keeps the daemon from it;
    // only its end stops the wait.
    while (daemon_.state() == QProcess::Running) {
        if (QFile::exists(path + QStringLiteral("/native"))) {
            QProcess info;
            info.setProcessEnvironment(privateEnvironment(path, address()));
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(-1) && info.exitCode() == 0 &&
                info.readAllStandardOutput().contains(QByteArray(speakers))) {
                running_ = true;
                return;
            }
        }
        QThread::msleep(20);
    }
    error_ = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(daemon_.readAll());
}

PulseAudioServer::~PulseAudioServer() {
    for (auto& player : players_) {
        player->kill();
        player->waitForFinished(5000);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

void PulseAudioServer::crash() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
    running_ = false;
}

QString PulseAudioServer::address() const {
    return QStringLiteral("unix:") + folder_.path() + QStringLiteral("/native");
}

bool PulseAudioServer::play(const QString& sink, double frequency, double seconds, Buffering buffering) {
    constexpr int rate = 48000;
    const int frames = int(seconds * rate);
    QByteArray pcm(qsizetype(frames) * 4, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const auto value = qint16(std::lround(12000.0 * std::sin(2.0 * M_PI * frequency * i / rate)));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    // From a file, so that the player reads at its own pace while the test goes on.
    const QString pcmPath = folder_.filePath(QStringLiteral("tone-%1.raw").arg(players_.size()));
    QFile pcmFile(pcmPath);
    if (!pcmFile.open(QIODevice::WriteOnly) || pcmFile.write(pcm) != pcm.size())
        return false;
    pcmFile.close();
    auto player = std::make_unique<QProcess>();
    player->setProcessEnvironment(privateEnvironment(folder_.path(), address()));
    QStringList arguments{QStringLiteral("--playback"),    QStringLiteral("--raw"),
                          QStringLiteral("--device=") + sink, QStringLiteral("--format=s16le"),
                          QStringLiteral("--rate=48000"),     QStringLiteral("--channels=2")};
    if (buffering == Buffering::lowLatency)
        arguments << QStringLiteral("--latency-msec=20");
    player->start(QStringLiteral("pacat"), arguments << pcmPath);
    if (!player->waitForStarted(-1))
        return false;
    players_.push_back(std::move(player));
    return true;
}

bool PulseAudioServer::sing(double frequency) {
    const auto pactl = [&](const QStringList& arguments) {
        QProcess control;
        control.setProcessEnvironment(privateEnvironment(folder_.path(), address()));
        control.start(QStringLiteral("pactl"), arguments);
        return control.waitForFinished(-1) && control.exitStatus() == QProcess::NormalExit &&
               control.exitCode() == 0;
    };
    const QString name = QStringLiteral("vantorell_singing_%1").arg(qRound(frequency));
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                  QStringLiteral("source_name=") + name, QStringLiteral("rate=48000"),
                  QStringLiteral("frequency=%1").arg(frequency)}) &&
           pactl({QStringLiteral("set-default-source"), name});
}

std::optional<PulseAudioServer::Lead> PulseAudioServer::lead(const QString& sink) const {
    QProcess control;
    QProcessEnvironment environment = privateEnvironment(folder_.path(), address());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    control.setProcessEnvironment(environment);
    control.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
    if (!control.waitForFinished(-1) || control.exitCode() != 0)
        return std::nullopt;
    const QString listed = QString::fromUtf8(control.readAllStandardOutput());
    // Each sink's block starts with its number; its name and latency follow.
    for (const QString& block : listed.split(QRegularExpression(QStringLiteral("\n(?=Sink #)")))) {
        if (!block.contains(QStringLiteral("Name: ") + sink + QLatin1Char('\n')))
            continue;
        const QRegularExpressionMatch latency =
            QRegularExpression(QStringLiteral("\n\\s*Latency: (\\d+) usec, configured (\\d+) usec"))
                .match(block);
        if (!latency.hasMatch())
            return std::nullopt;
        return Lead{latency.captured(1).toLongLong(), latency.captured(2).toLongLong()};
    }
    return std::nullopt;
}

ScopedPulseServer::ScopedPulseServer(const PulseAudioServer& server)
    : server_("PULSE_SERVER", server.address().toLocal8Bit()) {}

ScopedPulseServer::~ScopedPulseServer() = default;

} // namespace vantorell::testing
