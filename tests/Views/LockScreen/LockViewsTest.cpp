// The padlock and the lock-screen card drawn in Kit trees of their windows' sizes.
#include "Views/LockScreen/LockNotchView.h"
#include "Views/LockScreen/LockScreenView.h"

#include "Views/Island/KitNodeSupport.h"
#include "Kit/Kit.h"
#include "Views/Island/LongTextSupport.h"
#include "Model/IslandTestSupport.h"

#include <array>

using namespace kit;
using namespace vesk;
using Indicator = NotchViewModel::LockIndicator;

namespace {

// The rectangle of the pixels that are not transparent.
QRect opaqueBounds(const QImage &image)
{
    // bounds starts as a null QRect, and uniting it with a 1 x 1 rect yields that rect, so an
    // image with no pixel above alpha 8 gives an empty rect, which the tests read as nothing
    // drawn.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 8)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Every visible drawn item of one kind, in the order drawnItems lists them.
std::vector<DrawnItem> visible(const Tree &tree, DrawnItem::Kind kind)
{
    std::vector<DrawnItem> out;
    for (const auto &item : drawnItems(tree))
        if (item.kind == kind && item.isVisible())
            out.push_back(item);
    return out;
}

// The strings of the visible text items in drawn order; the tests read the first two as the card's
// title and second line.
std::vector<QString> texts(const Tree &tree)
{
    std::vector<QString> out;
    for (const auto &item : visible(tree, DrawnItem::Kind::text))
        out.push_back(item.text);
    return out;
}

// Each test starts from a settled primary model with a 185 x 32 physical notch; showPadlock and
// showCard replace the tree, so calling either again rebuilds the view from the model's current
// state.
class LockViews : public test::PlatformTest {
protected:
    void SetUp() override
    {
        model = settledPrimary();
        // The notch width the padlock's widths derive from: 197 points hidden (185 + 2 x 6) and
        // 261 points shown.
        test::write(model->physicalNotchSize, Size{185, 32});
    }
    void showPadlock()
    {
        // A 420-point-wide tree centres the shape on x = 210, which is pixel 420 at render scale
        // 2, the centre the fade test checks.
        tree = std::make_unique<Tree>(QSizeF(420, 80));
        tree->setRoot(view(LockNotchView{model.get()}));
        // A short step lets the tree lay out and settle its first frame before the test inspects
        // it.
        time.advance(0.01);
    }
    void showCard()
    {
        // A 400 x 240 window, in which the card test expects a 300-wide card at x = 50 whose
        // bottom sits 34 points above the window's bottom.
        tree = std::make_unique<Tree>(QSizeF(400, 240));
        tree->setRoot(view(LockScreenView{model.get()}));
        time.advance(0.01);
    }

    std::shared_ptr<NotchViewModel> model;
    std::unique_ptr<Tree> tree;
};

}  // namespace

TEST_F(LockViews, ThePadlockWidensTheNotchByTwoWingsWhileShown)
{
    showPadlock();
    // Hidden, the shape is still laid out at the notch width plus two 6-point margins but draws
    // nothing.
    EXPECT_TRUE(opaqueBounds(tree->render(1)).isEmpty()) << "hidden: transparent";
    const Node *shape = test::findKind(tree->root(), "Shape");
    ASSERT_TRUE(shape);
    EXPECT_DOUBLE_EQ(shape->frame().width(), 197) << "185 + 2 x 6";

    model->lockIndicator = Indicator::locked;
    // A millisecond is too short for an animation, so the full width must be reached at once; at
    // scale 2 the 261-point shape is 522 pixels wide, and centring it in the 840-pixel image puts
    // its left edge at (840 - 522) / 2 = 159.
    time.advance(0.001);
    // At full width at once: 185 + 2 x 32 + 2 x 6, 32 high, centred at the top.
    EXPECT_EQ(opaqueBounds(tree->render(2)), QRect(159, 0, 522, 64));
    // The shape's left edge in points is (420 - 261) / 2 = 79.5, the first term of the centre
    // checked below.
    const auto symbols = visible(*tree, DrawnItem::Kind::symbol);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].text, "lock.fill");
    // The symbol's 19 x 19 area starts 12.5 points into the shape; the 12-point symbol is centred in it.
    EXPECT_EQ(symbols[0].rect.center(), QPointF(79.5 + 12.5 + 9.5, 16));
}

TEST_F(LockViews, UnlockingOpensThePadlockThenItFadesAndNarrowsLate)
{
    showPadlock();
    model->lockIndicator = Indicator::locked;
    // Half a second lets the locked state settle before unlocking begins.
    time.advance(0.5);
    model->lockIndicator = Indicator::unlocking;
    time.advance(0.5);
    const auto symbols = visible(*tree, DrawnItem::Kind::symbol);
    ASSERT_FALSE(symbols.empty());
    // Only the last visible symbol is checked, so another symbol still drawn before it does not
    // fail the test.
    EXPECT_EQ(symbols.back().text, "lock.open.fill");

    model->lockIndicator = Indicator::hidden;
    // Hiding keeps the full 522-pixel shape for at least 0.3 s; by 0.5 s its width must lie
    // between the hidden 394 pixels (197 points at scale 2) and the full one.
    time.advance(0.3);
    EXPECT_EQ(opaqueBounds(tree->render(2)).width(), 522) << "still whole 0.3 s after hiding";
    time.advance(0.2);
    const QRect fading = opaqueBounds(tree->render(2));
    EXPECT_LT(fading.width(), 522);
    EXPECT_GT(fading.width(), 394);
    // Pixel 420 is the tree's centre at scale 2, so both wings must shrink by the same amount.
    EXPECT_NEAR(fading.center().x(), 420, 1) << "it narrows about the centre";
    time.advance(0.5);
    EXPECT_TRUE(opaqueBounds(tree->render(1)).isEmpty());
    EXPECT_FALSE(tree->isAnimating());
}

TEST_F(LockViews, TheCardWaitsForATrackAndReportsWhenItShows)
{
    std::vector<std::pair<QRectF, bool>> reports;
    // Each call records the card's frame and whether it is shown.
    model->lockCardChanged = [&](const QRectF &frame, bool shown) { reports.emplace_back(frame, shown); };
    showCard();
    model->isScreenLocked = true;
    time.advance(1);
    EXPECT_TRUE(reports.empty()) << "locked with nothing playing: no card, no report";
    EXPECT_TRUE(opaqueBounds(tree->render(1)).isEmpty());

    // A playing track arriving while the screen is locked is what brings the card up; one second
    // covers its showing.
    Track track = playing("Blue in Green");
    track.artist = "Miles Davis";
    model->nowPlaying().track = track;
    time.advance(1);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().second);
    const QRectF frame = reports.back().first;
    // The 300-wide card is centred in the 400-wide window, so x = (400 - 300) / 2 = 50, and its
    // bottom sits 34 points above the window's 240-point bottom.
    EXPECT_DOUBLE_EQ(frame.width(), 300);
    EXPECT_DOUBLE_EQ(frame.x(), 50);
    EXPECT_DOUBLE_EQ(frame.bottom(), 240 - 34);
    const auto lines = texts(*tree);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<QString>(lines.begin(), lines.begin() + 2), (std::vector<QString>{"Blue in Green", "Miles Davis"}));
    // The hit-taking controls other than the scrubber are the transport buttons.
    std::vector<QString> controls;
    for (const auto &item : visible(*tree, DrawnItem::Kind::control))
        if (item.takesHits && item.text != QStringLiteral("scrubber"))
            controls.push_back(item.text);
    EXPECT_EQ(controls.size(), 3u) << "previous, play/pause, next";

    // Only reports that arrive after unlocking are checked, so the count before it is kept.
    const size_t before = reports.size();
    model->isScreenLocked = false;
    time.advance(1);
    ASSERT_GT(reports.size(), before);
    EXPECT_FALSE(reports.back().second);
    EXPECT_EQ(reports.back().first, frame) << "hidden where it was";
    EXPECT_TRUE(opaqueBounds(tree->render(1)).isEmpty());
    for (const auto &item : drawnItems(*tree))
        EXPECT_FALSE(item.kind == DrawnItem::Kind::control && item.takesHits) << "hidden, it takes no clicks";
}

TEST_F(LockViews, TheSecondLineIsTheArtistOrTheAlbumAfterTheExplicitBadge)
{
    Track track = playing("Title");
    track.album = "The Album";
    track.isExplicit = true;
    model->nowPlaying().track = track;
    // The model is locked with a track before the card is built, so the card opens already filled
    // in.
    model->isScreenLocked = true;
    showCard();
    time.advance(1);
    const auto lines = texts(*tree);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Title");
    EXPECT_EQ(lines[1], "The Album");  // the scrubber's labels follow
    // The badge comes before the album on the same line.
    const auto all = drawnItems(*tree);
    const auto album = std::find_if(all.begin(), all.end(), [](const DrawnItem &i) { return i.text == "The Album"; });
    // The explicit badge is a drawn item whose text is its symbol name; it must end left of the
    // album and share its vertical centre to within a point.
    const auto badge = std::find_if(all.begin(), all.end(), [](const DrawnItem &i) { return i.text == "e.square.fill"; });
    ASSERT_NE(badge, all.end());
    ASSERT_NE(album, all.end());
    EXPECT_LT(badge->rect.right(), album->rect.x());
    EXPECT_NEAR(badge->rect.center().y(), album->rect.center().y(), 1);

    // With the album cleared and no artist the second line is empty, and the title must still come
    // first.
    track.album.clear();
    model->nowPlaying().track = track;
    time.advance(1);
    EXPECT_EQ(texts(*tree).front(), "Title") << "an empty second line stays";
}

// A title, artist or album of any length: the card keeps its width and place, its buttons and
// scrubber stay where a short name leaves them, and nothing it draws or offers the pointer leaves it.
TEST_F(LockViews, NamesOfAnyLengthKeepTheCardAndItsControlsInPlace)
{
    model->isScreenLocked = true;
    // placesOf rebuilds the card for one track and returns each visible control's label and
    // rectangle in drawn order, so two results compare equal only when every control lies in the
    // same place.
    auto placesOf = [&](const std::string &title, const std::string &artist, const std::string &album) {
        Track track = playing(title);
        track.artist = artist;
        track.album = album;
        track.isExplicit = true;
        // Every variant gets the same duration and badge, so only the names differ between calls.
        track.duration = 200;
        model->nowPlaying().track = track;
        showCard();
        time.advance(1);
        std::vector<std::pair<QString, QRectF>> places;
        for (const DrawnItem &i : visible(*tree, DrawnItem::Kind::control))
            places.emplace_back(i.text, i.rect);
        return places;
    };
    const auto reference = placesOf("Song", "Band", "Album");
    ASSERT_GE(reference.size(), 4u);  // three transport buttons and the scrubber
    // The card's frame for its fixed width in the 400 x 240 window; only its x and width are used,
    // as a band over the full height that every drawn item must stay inside.
    const QRectF card = LockScreenView::frameInWindow(QSizeF(LockScreenView::cardWidth, 0), QSizeF(400, 240));
    for (const int length : test::textLengths) {
        const std::string name = test::wordsOfLength(length).toStdString();
        // Each length is tried in the title, in the artist, in the album with no artist, and in
        // all three at once.
        for (const auto &[title, artist, album] : std::vector<std::array<std::string, 3>>{
                 {name, "Band", "Album"}, {"Song", name, "Album"}, {"Song", "", name}, {name, name, name}}) {
            // The trace shows the first ten characters of each name, so a failure names its case
            // without printing the long strings.
            SCOPED_TRACE(testing::Message() << length << " characters in \"" << title.substr(0, 10) << "\" / \""
                                            << artist.substr(0, 10) << "\" / \"" << album.substr(0, 10) << "\"");
            EXPECT_EQ(placesOf(title, artist, album), reference);
            for (const std::string &line : test::outside(*tree, QRectF(card.x(), 0, card.width(), 240)))
                ADD_FAILURE() << line << " outside the card";
        }
    }
}
