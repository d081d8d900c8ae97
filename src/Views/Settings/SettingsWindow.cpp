/*
 * Builds the settings window around a Selection it owns: a sidebar list filtered by a search
 * field, a page that holds one pane widget at a time, and a toolbar with back and forward, the
 * pane's title and a frost slider. User input goes only to the Selection (setSearch,
 * pickFromSidebar, goBack, goForward), and the window follows through observers on the selection's
 * pane and history, rebuilding the pane on the next main-queue turn. The slider writes the
 * island's frost to UserDefaults in thousandths and is set back from every defaults change. The
 * filling_ flag and signal blockers keep rows the code selects itself from counting as picks.
 */
#include "Views/Settings/SettingsWindow.h"

#include "Model/Defaults.h"
#include "Views/Settings/PaneKit/PaneScaffold.h"
#include "Views/Settings/PaneKit/PaneStyle.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

using SettingsView::Pane;

namespace {
// Slider steps for the stored range 0 to 1: a stored 0.25 shows as 250.
constexpr int frostTicks = 1000;

// Renders the named symbol at the given pixel ratio and wraps it as a QIcon.
QIcon symbolIcon(const char *name, double size, const QColor &color, double dpr)
{
    return QIcon(pane_style::symbolPixmap(QString::fromUtf8(name), size, color, dpr));
}
}  // namespace

// makeSidebar already reads selection_ through fillList, so selection_ must be set first, as the
// initializer list does.
SettingsWindow::SettingsWindow(std::unique_ptr<SettingsView::Selection> selection, PaneContext context, QWidget *parent)
    : QMainWindow(parent), selection_(std::move(selection)), context_(std::move(context))
{
    setWindowTitle(SettingsView::windowTitle(selection_->pane().peek()));
    setWindowIcon(windowIcon());
    setMinimumSize(640, 480);
    resize(760, 640);

    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    auto *line = new QFrame(central);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette lp = line->palette();
    lp.setColor(QPalette::WindowText, pane_style::quaternary());
    line->setPalette(lp);
    row->addWidget(line);
    // Holds the current pane; stretch 1 gives it all the width beside the fixed-width sidebar.
    page_ = new QWidget(central);
    auto *pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(page_, 1);
    setCentralWidget(central);
    // Must run before showPane, which writes to titleIcon_, titleText_ and frostAction_ made here.
    makeToolbar();

    // The connections are kept in observers_ so they last as long as the window.
    observers_.push_back(selection_->pane().observe([this] { paneChanged(); }));
    observers_.push_back(selection_->back().observe([this] { historyChanged(); }));
    observers_.push_back(selection_->forward().observe([this] { historyChanged(); }));
    // Any defaults change at all re-reads the frost value, not only a change to islandFrost.
    settings_ = UserDefaults::standard().changed.connect([this] { refreshFrost(); });
    // The title follows at once, while the pane itself waits a turn in paneChanged.
    selection_->onChange = [this](Pane pane) { setWindowTitle(SettingsView::windowTitle(pane)); };

    // Builds the first pane now and sets the arrows' state from the history.
    showPane();
    historyChanged();
    // Drops a rebuild queued during construction: the pane just built already reflects the
    // selection.
    update_.cancel();
}

SettingsWindow::~SettingsWindow()
{
    // The pane goes first, while the selection and the island model it reads still exist.
    delete pane_;
    pane_ = nullptr;
}

QWidget *SettingsWindow::makeSidebar()
{
    auto *sidebar = new QWidget(this);
    // The sidebar's width is fixed at sidebarWidth, 215.
    sidebar->setFixedWidth(sidebarWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(10, 10, 10, 0);
    column->setSpacing(6);
    search_ = new QLineEdit(sidebar);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    search_->addAction(symbolIcon("magnifyingglass", 14, pane_style::secondary(), devicePixelRatioF()),
                       QLineEdit::LeadingPosition);
    // The field's stylesheet draws a borderless capsule filled with the quaternary colour, its
    // alpha included.
    const QColor fill = pane_style::quaternary();
    search_->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 14px; min-height: 28px; "
                                          "padding: 0 9px; background: rgba(%1,%2,%3,%4); }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(fill.alpha()));
    // setSearch must come before fillList, which reads the search back from the selection to
    // filter the rows.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        selection_->setSearch(text);
        fillList();
    });
    column->addWidget(search_);
    list_ = new QListWidget(sidebar);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(20, 20));
    list_->setSpacing(0);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (filling_)
            return;
        // With no row selected nothing is picked, but the row of the shown pane is still restored
        // below.
        const auto picked = sidebarSelection();
        if (picked)
            selection_->pickFromSidebar(*picked);
        selectListRow();  // an ignored pick leaves the row of the pane shown
    });
    column->addWidget(list_, 1);
    fillList();
    return sidebar;
}

void SettingsWindow::makeToolbar()
{
    auto *bar = new QToolBar(QStringLiteral("Settings"), this);
    bar->setObjectName(QStringLiteral("Settings"));
    // The bar stays in place: not movable or floatable, no context menu, and its toggle action
    // hidden so no menu can hide it.
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->toggleViewAction()->setVisible(false);
    const double dpr = devicePixelRatioF();
    // Captures bar and dpr by reference; it is only called within this function.
    auto navigation = [&](const char *symbol, const QString &name) {
        auto *button = new QToolButton(bar);
        button->setIcon(symbolIcon(symbol, 16, pane_style::primary(), dpr));
        button->setAutoRaise(true);
        button->setToolTip(name);
        button->setAccessibleName(name);
        bar->addWidget(button);
        return button;
    };
    back_ = navigation("chevron.left", QStringLiteral("Back"));
    forward_ = navigation("chevron.right", QStringLiteral("Forward"));
    // The buttons only ask the selection; whether they are enabled is set in historyChanged.
    connect(back_, &QToolButton::clicked, this, [this] { selection_->goBack(); });
    connect(forward_, &QToolButton::clicked, this, [this] { selection_->goForward(); });

    auto *title = new QWidget(bar);
    title->setFixedWidth(240);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(8, 0, 0, 0);
    titleRow->setSpacing(10);
    titleIcon_ = new QLabel(title);
    titleText_ = new QLabel(title);
    titleText_->setFont(pane_style::font(pane_style::TextStyle::title3, QFont::DemiBold));
    titleRow->addWidget(titleIcon_);
    titleRow->addWidget(titleText_, 1);
    bar->addWidget(title);

    // An expanding spacer pushes the frost group to the trailing end of the bar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    auto *frost = new QWidget(bar);
    auto *frostRow = new QHBoxLayout(frost);
    frostRow->setContentsMargins(6, 0, 6, 0);
    frostRow->setSpacing(8);
    auto symbolLabel = [&](const char *name) {
        auto *label = new QLabel(frost);
        label->setPixmap(pane_style::symbolPixmap(QString::fromUtf8(name), 11, pane_style::secondary(), dpr,
                                                  kit::Weight::semibold));
        return label;
    };
    frostRow->addWidget(symbolLabel("drop.fill"));
    frost_ = new QSlider(Qt::Horizontal, frost);
    frost_->setRange(0, frostTicks);
    frost_->setFixedWidth(120);
    frost_->setAccessibleName(QStringLiteral("Frost"));
    frostRow->addWidget(frost_);
    frostRow->addWidget(symbolLabel("snowflake"));
    frost->setToolTip(QStringLiteral("The island's Liquid Glass, from clear to frosted"));
    // Writes the tick as a fraction: 500 stores 0.5. The write fires the defaults' changed signal
    // and so refreshFrost, which blocks this slider's signals and so does not write again.
    connect(frost_, &QSlider::valueChanged, this, [](int v) {
        UserDefaults::standard().set(settings::islandFrost, double(v) / frostTicks);
    });
    // The QAction returned for the group is what showPane shows or hides.
    frostAction_ = bar->addWidget(frost);
    addToolBar(Qt::TopToolBarArea, bar);
    // Starts the slider from the stored value.
    refreshFrost();
}

void SettingsWindow::fillList()
{
    // Filling and filtering select rows of their own accord: none of that is a pick.
    filling_ = true;
    const QSignalBlocker quiet(list_);
    list_->clear();
    const double dpr = devicePixelRatioF();
    // Rows follow the search the selection currently holds.
    for (Pane pane : SettingsView::filtered(selection_->search().peek())) {
        // The selected row keeps the pane's own colours: Qt would tint a selected icon with the
        // highlight.
        const QPixmap pixmap = PaneIcon{pane, 20}.pixmap(dpr);
        QIcon icon;
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
            icon.addPixmap(pixmap, mode);
        auto *item = new QListWidgetItem(icon, SettingsView::title(pane), list_);
        // The pane is stored as an int under UserRole; every row lookup in this class compares
        // against it.
        item->setData(Qt::UserRole, int(pane));
        // Width 0 leaves the width to the list; each row is 28 high.
        item->setSizeHint(QSize(0, 28));
    }
    filling_ = false;
    // After a refill the row of the shown pane is selected again, or none when it is filtered out.
    selectListRow();
}

// Selects the row of the current pane, or leaves none selected when it is not listed; the blocker
// and filling_ keep this from reaching the pick handler.
void SettingsWindow::selectListRow()
{
    filling_ = true;
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
    const Pane pane = selection_->pane().peek();
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->data(Qt::UserRole).toInt() == int(pane)) {
            list_->setCurrentRow(i);
            list_->item(i)->setSelected(true);
        }
    }
    filling_ = false;
}

// The panes in sidebar row order, read back from each row's UserRole.
std::vector<Pane> SettingsWindow::listedPanes() const
{
    std::vector<Pane> panes;
    for (int i = 0; i < list_->count(); ++i)
        panes.push_back(Pane(list_->item(i)->data(Qt::UserRole).toInt()));
    return panes;
}

// The pane of the first selected row, or none when nothing is selected.
std::optional<Pane> SettingsWindow::sidebarSelection() const
{
    const auto items = list_->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return Pane(items.front()->data(Qt::UserRole).toInt());
}

// These read the widgets themselves, so they report what the user sees.
bool SettingsWindow::backEnabled() const { return back_->isEnabled(); }
bool SettingsWindow::forwardEnabled() const { return forward_->isEnabled(); }
bool SettingsWindow::frostShown() const { return frostAction_->isVisible(); }

// Sets the text as typing would: textChanged fires and the list refills.
void SettingsWindow::search(const QString &text) { search_->setText(text); }

// Selection signals are not blocked here, so the pick handler runs as for a user's click; false
// when the pane's row is filtered out.
bool SettingsWindow::clickSidebar(Pane pane)
{
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->data(Qt::UserRole).toInt() == int(pane)) {
            list_->clearSelection();
            list_->item(i)->setSelected(true);
            return true;
        }
    }
    return false;
}

// QAbstractButton::click does nothing while the button is disabled, as for the user.
void SettingsWindow::clickBack() { back_->click(); }
void SettingsWindow::clickForward() { forward_->click(); }

// Ignored while the slider is hidden or disabled, where the user could not drag it.
void SettingsWindow::dragFrost(double value)
{
    if (!frostAction_->isVisible() || !frost_->isEnabled())
        return;
    // Holding the slider down around setValue makes the change arrive as within a drag, with a
    // press before it and a release after it.
    frost_->setSliderDown(true);
    // Clamps to 0..1 and rounds to a tick: 0.3337 becomes 334, stored as 0.334.
    frost_->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * frostTicks)));
    frost_->setSliderDown(false);
}

void SettingsWindow::paneChanged()
{
    // Observers hear of the change before it is complete: the new pane is built on the next turn.
    update_ = mainQueue().after(0, [this] {
        showPane();
        historyChanged();
    });
}

void SettingsWindow::historyChanged()
{
    // Each arrow is enabled exactly while its history list is not empty.
    back_->setEnabled(!selection_->back().peek().empty());
    forward_->setEnabled(!selection_->forward().peek().empty());
}

void SettingsWindow::showPane()
{
    const Pane pane = selection_->pane().peek();
    // The old pane goes before the new one is made, so the two never exist together.
    if (pane_) {
        pane_->hide();
        delete pane_;  // a held slider in it reports its release now
        pane_ = nullptr;
    }
    // The new pane is parented to page_ and placed in its layout.
    pane_ = SettingsView::content(pane, context_);
    pane_->setParent(page_);
    page_->layout()->addWidget(pane_);
    pane_->show();
    titleIcon_->setPixmap(PaneIcon{pane, 26}.pixmap(devicePixelRatioF()));
    titleText_->setText(SettingsView::title(pane));
    // The frost slider appears only on the notch pane.
    frostAction_->setVisible(pane == Pane::notch);
    // Brings the sidebar's row in line with the pane now shown.
    selectListRow();
}

void SettingsWindow::refreshFrost()
{
    // Blocked so setting the slider from defaults does not write back to defaults.
    const QSignalBlocker quiet(frost_);
    const double value = UserDefaults::standard().value(settings::islandFrost);
    // A non-finite stored value reads as 0, and others are clamped: 1.7 sets 1000, -0.2 sets 0.
    frost_->setValue(int(std::lround(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * frostTicks)));
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // The close is always accepted; onClose, when set, runs afterwards and leaves it to the host
    // what becomes of the window.
    event->accept();
    if (onClose)
        onClose();
}

}  // namespace vesk
