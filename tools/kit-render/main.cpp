// kit-render: draws Kit content into a PNG, for looking at shapes and scenes outside the app.
//
//   kit-render shape island|notch|edge --size WxH --top-radius T --bottom-radius B
//              [--top-corner C] [--inset I] [--style notch|pill] --scale S --out FILE
//   kit-render scene NAME --time SECONDS --scale S --out FILE
//   kit-render scene --list
//
// Exit status: 0 on success, 1 when the file cannot be written, 2 for a bad command line.
#include "RenderScenes.h"

#include "Views/Island/IslandShape.h"
#include "Views/Island/NotchBottomEdge.h"
#include "Views/Island/NotchShape.h"
#include "Kit/Kit.h"
#include "Base/VirtualTime.h"

#include <QGuiApplication>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

// Reports the message and the usage text on stderr and returns 2, the bad-command-line status, so
// callers can return its result directly.
int usage(const char *message)
{
    std::fprintf(stderr, "kit-render: %s\n", message);
    std::fprintf(stderr,
                 "usage: kit-render shape island|notch|edge --size WxH --top-radius T --bottom-radius B\n"
                 "                  [--top-corner C] [--inset I] [--style notch|pill] --scale S --out FILE\n"
                 "       kit-render scene NAME --time SECONDS --scale S --out FILE\n"
                 "       kit-render scene --list\n");
    return 2;
}

// Accepts only text that parses fully as a double and is finite, which rules out "inf" and "nan".
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);  // QString::toDouble always reads the C locale
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Reads "--name value" pairs; false on an unknown or repeated option or a missing value.
bool readOptions(const QStringList &args, int from, const QStringList &known, std::map<QString, QString> &out)
{
    // Steps two at a time over the arguments. For "kit-render shape notch --size 10x5 --out", i=3
    // takes "10x5", then at i=5 no value follows and the read fails. A value is never checked, so
    // "--out --scale" names a file "--scale".
    for (int i = from; i < args.size(); i += 2) {
        if (!known.contains(args[i]) || i + 1 >= args.size() || out.count(args[i]))
            return false;
        out[args[i]] = args[i + 1];
    }
    return true;
}

// Writes PNG whatever the file's extension. It returns 1, the exit status for a file that cannot
// be written.
int save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "kit-render: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

// args[2] is the shape kind and options start at args[3]. Each kind allows only its own options,
// so --inset on an island is rejected.
int renderShape(const QStringList &args)
{
    if (args.size() < 3)
        return usage("shape: which shape?");
    const QString kind = args[2];
    if (kind != QLatin1String("island") && kind != QLatin1String("notch") && kind != QLatin1String("edge"))
        return usage("shape: island, notch or edge");
    QStringList known = {QStringLiteral("--size"), QStringLiteral("--top-radius"), QStringLiteral("--bottom-radius"),
                         QStringLiteral("--scale"), QStringLiteral("--out")};
    if (kind == QLatin1String("island"))
        known << QStringLiteral("--top-corner");
    if (kind == QLatin1String("edge"))
        known << QStringLiteral("--inset") << QStringLiteral("--style");
    std::map<QString, QString> opt;
    if (!readOptions(args, 3, known, opt))
        return usage("shape: an option does not apply to this shape, repeats or lacks its value");
    for (const char *required : {"--size", "--top-radius", "--bottom-radius", "--scale", "--out"})
        if (!opt.count(QString::fromLatin1(required)))
            return usage("shape: missing a required option");

    // The split is case-sensitive, so "320x40" gives two parts while "320X40" does not. Then both
    // sides are parsed from an empty string, and the check below refuses them.
    const QStringList wh = opt[QStringLiteral("--size")].split(u'x');
    const auto w = number(wh.size() == 2 ? wh[0] : QString());
    const auto h = number(wh.size() == 2 ? wh[1] : QString());
    const auto top = number(opt[QStringLiteral("--top-radius")]);
    const auto bottom = number(opt[QStringLiteral("--bottom-radius")]);
    const auto scale = number(opt[QStringLiteral("--scale")]);
    // Missing optional options pass through number as "0", so they are validated on the same path
    // as the given ones.
    const auto corner = number(opt.count(QStringLiteral("--top-corner")) ? opt[QStringLiteral("--top-corner")] : QStringLiteral("0"));
    const auto inset = number(opt.count(QStringLiteral("--inset")) ? opt[QStringLiteral("--inset")] : QStringLiteral("0"));
    const QString style = opt.count(QStringLiteral("--style")) ? opt[QStringLiteral("--style")] : QStringLiteral("notch");
    // Only the size and the scale must be positive. Radii, corner and inset may be zero or
    // negative.
    if (!w || !h || *w <= 0 || *h <= 0 || !top || !bottom || !scale || *scale <= 0 || !corner || !inset)
        return usage("shape: sizes, radii and scale must be numbers (size and scale positive)");
    if (style != QLatin1String("notch") && style != QLatin1String("pill"))
        return usage("shape: --style is notch or pill");
    // The check treats the image as w·scale by h·scale pixels, rounded up. A width of 8192.3 at
    // scale 2 needs 16385 and is refused.
    if (std::ceil(*w * *scale) > 16384 || std::ceil(*h * *scale) > 16384)
        return usage("shape: the image would be larger than 16384 pixels a side");

    vesk::VirtualTime time;
    kit::Tree tree(QSizeF(*w, *h));
    // An island fills with the radii in the order top, corner, bottom and a notch with top and
    // bottom. An edge is stroked one unit wide with flat caps and miter joins, as a notch or pill
    // outline.
    if (kind == QLatin1String("island"))
        tree.setRoot(kit::Fill(vesk::IslandShape{*top, *corner, *bottom}, kit::Color::black()));
    else if (kind == QLatin1String("notch"))
        tree.setRoot(kit::Fill(vesk::NotchShape{*top, *bottom}, kit::Color::black()));
    else
        tree.setRoot(kit::Stroke(vesk::NotchBottomEdge{style == QLatin1String("pill") ? vesk::NotchBottomEdge::Style::pill
                                                                                      : vesk::NotchBottomEdge::Style::notch,
                                                       *top, *bottom, *inset},
                                 kit::Color::black(), {.width = 1, .cap = Qt::FlatCap, .join = Qt::MiterJoin}));
    return save(tree.render(*scale), opt[QStringLiteral("--out")]);
}

int renderScene(const QStringList &args)
{
    // The listing needs "--list" to be the only argument. Extra words after it fall through to
    // option reading and fail there.
    if (args.size() == 3 && args[2] == QLatin1String("--list")) {
        for (const SceneInfo &scene : scenes())
            std::printf("%s\t%s\n", qPrintable(scene.name), qPrintable(scene.description));
        return 0;
    }
    if (args.size() < 3)
        return usage("scene: which scene?");
    std::map<QString, QString> opt;
    if (!readOptions(args, 3, {QStringLiteral("--time"), QStringLiteral("--scale"), QStringLiteral("--out")}, opt))
        return usage("scene: unknown, repeated or incomplete option");
    for (const char *required : {"--time", "--scale", "--out"})
        if (!opt.count(QString::fromLatin1(required)))
            return usage("scene: missing a required option");
    const auto seconds = number(opt[QStringLiteral("--time")]);
    const auto scale = number(opt[QStringLiteral("--scale")]);
    // Time is limited to 0–3600 seconds and scale to (0, 8], and there is no pixel-size check
    // here.
    if (!seconds || *seconds < 0 || *seconds > 3600 || !scale || *scale <= 0 || *scale > 8)
        return usage("scene: --time is 0..3600 seconds, --scale above 0 and at most 8");
    // The scene name is looked up only after the options pass, so a bad option is reported before
    // an unknown scene.
    const SceneInfo *scene = findScene(args[2]);
    if (!scene)
        return usage("scene: no such scene (see kit-render scene --list)");
    return save(renderSceneAt(*scene, *seconds, *scale), opt[QStringLiteral("--out")]);
}

}  // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used only when the caller has not chosen one.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Our options are read before Qt sees them: Qt would take some (--style) for its own.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Qt sees only the program name, so none of the tool's arguments are consumed. qtArgc lives in
    // main as long as app does, which Qt requires of the count it is given.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    if (args.size() < 2)
        return usage("what to render?");
    if (args[1] == QLatin1String("shape"))
        return renderShape(args);
    if (args[1] == QLatin1String("scene"))
        return renderScene(args);
    return usage("render a shape or a scene");
}
