// Benchmarks that paint, measure text or build widgets need a Qt application; it runs offscreen.
#include <QApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // As in the program: Qt's raster engine keeps its blends on the painting thread instead of
    // splitting large ones across a pool, so a frame's CPU time is what the program spends on it.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
