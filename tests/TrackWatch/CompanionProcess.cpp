/*
 * Starts a private D-Bus daemon and runs the TrackWatch library inside perl, talking to it over
 * pipes. PrivateBus launches dbus-daemon and takes the address it prints. CompanionProcess starts
 * perl with the loader text and the library path, writes commands to its standard input and splits
 * its standard output into lines, each parsed as JSON and stamped with the time since launch.
 * Lines reach lines_ both from the readyRead signal and from explicit readLines calls in lines()
 * and waitForLine, so either event processing or direct polling keeps it current.
 */
#include "CompanionProcess.h"

#include <QFile>

#include "TestSupport.h"

namespace vesk::test {

// The script loads the shared object named by its first argument, looks up vesk_main, installs it
// as a perl sub and calls it; its die messages go to standard error, which is discarded.
const char kCompanionLoader[] =
    "my $h = DynaLoader::dl_load_file($ARGV[0], 0) or die DynaLoader::dl_error();\n"
    "my $s = DynaLoader::dl_find_symbol($h, \"vesk_main\") or die \"vesk_main not found\";\n"
    "DynaLoader::dl_install_xsub(\"main::vesk_main\", $s);\n"
    "main::vesk_main();";

PrivateBus::PrivateBus(const QString &listen)
{
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    // --print-address=1 makes the daemon write its address to standard output, read below;
    // --nofork keeps it as the child that QProcess can terminate.
    QStringList arguments = {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")};
    if (!listen.isEmpty())
        arguments << QStringLiteral("--address=") + listen;
    daemon_.start(QStringLiteral("dbus-daemon"), arguments);
    // A daemon that does not start leaves address_ empty, so isUp() is false.
    if (!daemon_.waitForStarted(5000))
        return;
    QByteArray line;
    // Waits up to waitFor's default of 10 s for a whole line, or stops early if the daemon exits.
    waitFor([&] {
        line += daemon_.readAllStandardOutput();
        return line.contains('\n') || daemon_.state() == QProcess::NotRunning;
    });
    address_ = QString::fromUtf8(line).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Asks politely first and kills only after 2 s; the last wait reaps the killed process.
    daemon_.terminate();
    if (!daemon_.waitForFinished(2000))
        daemon_.kill();
    daemon_.waitForFinished(2000);
}

CompanionProcess::CompanionProcess(const QString &busAddress, const QString &library)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without an address a D-Bus client may try to start a bus of its own through the display.
    environment.remove(QStringLiteral("DISPLAY"));
    // Without a given address the bus path points into a folder that does not exist, so connecting
    // fails instead of reaching the session bus the test runs under.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       busAddress.isEmpty() ? QStringLiteral("unix:path=/nonexistent/vesk-no-bus") : busAddress);
    process_.setProcessEnvironment(environment);
    const QString path = library.isEmpty() ? QStringLiteral(VESK_BUILD_DIR "/TrackWatch.so") : library;
    process_.setStandardErrorFile(QProcess::nullDevice());
    // readLines runs whenever output arrives while events are processed.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    // Started before perl so receivedMs counts from launch.
    clock_.start();
    process_.start(QStringLiteral("/usr/bin/perl"),
                   {QStringLiteral("-MDynaLoader"), QStringLiteral("-e"), QString::fromUtf8(kCompanionLoader), path});
    // A failed start is not reported here; isRunning() shows it.
    process_.waitForStarted(5000);
}

CompanionProcess::~CompanionProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        // Closing input first lets the library see end of input and leave on its own.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000))
            process_.kill();
        process_.waitForFinished(2000);
    }
}

void CompanionProcess::send(const std::string &bytes)
{
    process_.write(bytes.data(), qint64(bytes.size()));
    // Waits at most 1 s and ignores the result, unlike sendAll, which keeps processing events
    // until nothing is left to write.
    process_.waitForBytesWritten(1000);
}

bool CompanionProcess::sendAll(const std::string &bytes, int timeoutMs)
{
    process_.write(bytes.data(), qint64(bytes.size()));
    return waitFor([&] { return process_.bytesToWrite() == 0; }, timeoutMs);
}

long CompanionProcess::peakMemoryKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void CompanionProcess::closeInput()
{
    process_.closeWriteChannel();
}

void CompanionProcess::readLines()
{
    const QByteArray chunk = process_.readAllStandardOutput();
    // pending_ keeps a trailing partial line until its line feed arrives.
    pending_.append(chunk.constData(), std::size_t(chunk.size()));
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
        Line line{pending_.substr(0, end), nullptr, clock_.elapsed()};
        // With exceptions off, text that is not JSON gives a discarded value, which match still
        // receives.
        line.json = nlohmann::json::parse(line.text, nullptr, false);
        lines_.push_back(std::move(line));
        pending_.erase(0, end + 1);
    }
}

const std::vector<CompanionProcess::Line> &CompanionProcess::lines()
{
    // Picks up output that has not yet been delivered through the signal.
    readLines();
    return lines_;
}

int CompanionProcess::waitForLine(const std::function<bool(const nlohmann::json &)> &match, int from, int timeoutMs)
{
    int found = -1;
    waitFor([&] {
        readLines();
        // Each pass rescans from index `from` onward, so a line already read before the call can
        // match.
        for (int i = from; i < int(lines_.size()); ++i) {
            if (match(lines_[i].json)) {
                found = i;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

bool CompanionProcess::waitForExit(int timeoutMs)
{
    // The process state only changes while events are processed, which waitFor does.
    return waitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
}

}  // namespace vesk::test
