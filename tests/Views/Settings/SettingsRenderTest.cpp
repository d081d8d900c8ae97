// The previews as settings-render draws them: options, the PNG, text runs and refused input.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the settings-render program named by SETTINGS_RENDER as a child process and reads what it
// writes; the temporary directory serves both as its XDG_RUNTIME_DIR and as the place for output
// pictures.
class SettingsRender : public ::testing::Test {
protected:
    struct Result {
        // Stays -1 when the program does not finish within a minute or does not exit normally, so
        // every status check then fails and no output is read.
        int status = -1;
        QString out, err;
    };
    Result run(QStringList args, const QString &command = QStringLiteral("preview"))
    {
        // The subcommand goes first: "preview" by default, "pane" in the whole-window test.
        args.prepend(command);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SETTINGS_RENDER), args);
        Result r;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return r;
        r.status = process.exitCode();
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // How much of one row of the picture the black island covers, in pixels: the row's backdrop at
    // its left end counts 0, black 1, an antialiased edge in between.
    static double blackRun(const QImage &image, int y)
    {
        // The leftmost pixel's red channel is the backdrop, so each pixel adds 1 - red / backdrop:
        // red 0 adds 1, a pixel equal to the backdrop adds 0, and an edge halfway between adds
        // 0.5.
        const double backdrop = image.pixelColor(0, y).red();
        double n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += 1 - image.pixelColor(x, y).red() / backdrop;
        return n;
    }

    QTemporaryDir dir;
    // The two states differ only in isHovered, which gives the two ends of the transition test.
    const QString bare = QStringLiteral(R"({"content":"bare","scale":1,"isHovered":false})");
    const QString hovered = QStringLiteral(R"({"content":"bare","scale":1,"isHovered":true})");
};

}  // namespace

TEST_F(SettingsRender, ClosedIslandPictureAndItsSize)
{
    // At scale 1 the picture's pixel size equals the size given.
    Result r = run({"closed", bare, "--size", "200x40", "--scale", "1", "--out", file("bare.png")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QImage image(file("bare.png"));
    ASSERT_EQ(image.size(), QSize(200, 40));
    // Below the ears the body is 78 wide; the menu bar and the wallpaper around it are grey.
    EXPECT_NEAR(blackRun(image, 8), 78, 0.05);
    EXPECT_EQ(image.pixelColor(100, 20), QColor(143, 143, 148));

    // The default scale is 2 and a fractional size rounds up.
    r = run({"closed", bare, "--size", "100.3x40", "--out", file("two.png")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // At scale 2, 100.3 becomes 200.6 and rounds up to 201, and 40 becomes 80.
    EXPECT_EQ(QImage(file("two.png")).size(), QSize(201, 80));
}

TEST_F(SettingsRender, ThenDrawsBetweenTheTwoEnds)
{
    ASSERT_EQ(run({"closed", hovered, "--size", "200x40", "--scale", "1", "--out", file("end.png")}).status, 0);
    // --then gives the state to move towards and --at the point along the way at which to draw.
    Result r = run({"closed", bare, "--size", "200x40", "--scale", "1", "--out", file("mid.png"), "--then", hovered,
                    "--at", "0.04"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_NEAR(blackRun(QImage(file("end.png")), 8), 83, 0.05);
    const double mid = blackRun(QImage(file("mid.png")), 8);
    // The mid picture must lie strictly between the bare end's 78 and the hovered end's 83, with a
    // 0.2 margin so that neither end passes.
    EXPECT_GT(mid, 78.2);
    EXPECT_LT(mid, 82.8);
}

TEST_F(SettingsRender, TextsListTheVisibleRuns)
{
    Result r = run({"closed", R"({"content":{"case":"readout","symbol":"timer","tint":"#FF9F0A","text":"24:59"},"scale":2.2,"isHovered":false})",
                    "--size", "505x96", "--out", file("r.png"), "--texts"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Exactly one run, the readout's text, at 377,8 and 43 x 18.
    EXPECT_EQ(r.out, QStringLiteral("377,8 43x18 \"24:59\"\n"));

    r = run({"lock", R"({"showsCard":true,"showsAppIcon":false,"position":0.225,"glassStrength":0.5})", "--size",
             "323x210", "--out", file("l.png"), "--texts"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The lock preview lists the date and the time among its runs; only their presence is checked.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"Mon 6 Jan\""))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"10:00\""))) << r.out.toStdString();

    // Nothing hidden is listed: the calendar's only text is the day.
    r = run({"calendar", R"({"showsEvents":false,"showsDots":false,"dimsWeekends":false,"scale":1})", "--size", "200x80",
             "--out", file("c.png"), "--texts"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral(" \"6\"\n"))) << r.out.toStdString();
    // A single line in all, so no run for the switched-off events or dots appears.
    EXPECT_EQ(r.out.count(u'\n'), 1);
}

TEST_F(SettingsRender, BadInputExitsTwoWithOneLine)
{
    const QString png = file("x.png");
    // Each case is bad in one way: a missing, extra or wrongly typed field, an unknown content
    // name, a tint that is not a hex colour, the nowPlaying content with only artwork, text that
    // is not JSON, a zero, negative or single-number size, a zero scale, no --out, --then without
    // --at, an --at that is not a number, a too-wide size, an unknown preview, a numeric style, a
    // lock given as an array, and nesting 50000 levels deep.
    const std::vector<QStringList> cases = {
        {"closed", R"({"content":"bare","scale":1})", "--size", "10x10", "--out", png},                       // missing
        {"closed", R"({"content":"bare","scale":1,"isHovered":false,"extra":1})", "--size", "10x10", "--out", png},
        {"closed", R"({"content":"bare","scale":"1","isHovered":false})", "--size", "10x10", "--out", png},  // type
        {"closed", R"({"content":"loud","scale":1,"isHovered":false})", "--size", "10x10", "--out", png},
        {"closed", R"({"content":{"case":"readout","symbol":"timer","tint":"orange","text":"1"},"scale":1,"isHovered":false})",
         "--size", "10x10", "--out", png},
        {"closed", R"({"content":{"case":"nowPlaying","artwork":true},"scale":1,"isHovered":false})", "--size", "10x10",
         "--out", png},
        {"closed", "{not json", "--size", "10x10", "--out", png},
        {"closed", bare, "--size", "0x10", "--out", png},
        {"closed", bare, "--size", "-5x10", "--out", png},
        {"closed", bare, "--size", "10", "--out", png},
        {"closed", bare, "--size", "10x10", "--scale", "0", "--out", png},
        {"closed", bare, "--size", "10x10"},
        {"closed", bare, "--size", "10x10", "--out", png, "--then", hovered},
        {"closed", bare, "--size", "10x10", "--out", png, "--then", hovered, "--at", "soon"},
        {"closed", bare, "--size", "100000x10", "--out", png},
        {"sideways", "{}", "--size", "10x10", "--out", png},
        {"display", R"({"style":3})", "--size", "10x10", "--out", png},
        {"lock", R"([true])", "--size", "10x10", "--out", png},
        {"closed", QString(50000, u'[') + QString(50000, u']'), "--size", "10x10", "--out", png},  // too deep
    };
    for (const QStringList &args : cases) {
        const Result r = run(args);
        // Exit code 2, exactly one line on standard error and nothing on standard output.
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // All cases share one output path, so its absence shows that no refused input wrote a picture.
    EXPECT_FALSE(QFile::exists(png));
}

TEST_F(SettingsRender, PaneDrawsTheWholeWindowWithTheSettingsGiven)
{
    const QString pane = QStringLiteral("pane");
    // After the pane name come settings given as --set key=value, and the usual options.
    Result r = run({"notch", "--set", "showShadow=false", "--scale", "1", "--out", file("notch.png")}, pane);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // At scale 1 the picture is the window's first size, 760 x 640.
    EXPECT_EQ(QImage(file("notch.png")).size(), QSize(760, 640));
    // The pane can be named by its title; with the default scale of 2 the picture is 1520 x 1280.
    r = run({"Now Playing", "--out", file("two.png")}, pane);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage two(file("two.png"));
    EXPECT_EQ(two.size(), QSize(1520, 1280));
    // The selected row's icon keeps its tile's own pink (#FF375F), not a tint of the highlight:
    // the tile, 20 points square less its glyph and corners, in the sidebar's list (below the
    // toolbar, which shows the pane's icon too).
    int pink = 0;
    // The bounds are point distances doubled for scale 2: rows below the 70-point toolbar and
    // columns within the first 215 points.
    for (int y = 2 * 70; y < two.height(); ++y)
        for (int x = 0; x < 2 * 215; ++x) {
            const QColor c = two.pixelColor(x, y);
            // A pixel counts as pink when each channel is within 4 of FF, 37 and 5F.
            pink += std::abs(c.red() - 0xFF) <= 4 && std::abs(c.green() - 0x37) <= 4 && std::abs(c.blue() - 0x5F) <= 4;
        }
    // A 20-point tile at scale 2 covers 40 x 40 = 1600 pixels; more than 600 must stay pink once
    // the glyph and corners are taken away.
    EXPECT_GT(pink, 600) << "the selected row's icon in its own colours";
    // An unknown pane, a malformed setting and a missing output are bad input.
    EXPECT_EQ(run({"nowhere", "--out", file("x.png")}, pane).status, 2);
    EXPECT_EQ(run({"about", "--set", "showShadow=[", "--out", file("x.png")}, pane).status, 2);
    EXPECT_EQ(run({"about"}, pane).status, 2);
    // None of the three refused runs left a picture at the shared path.
    EXPECT_FALSE(QFile::exists(file("x.png")));
}
