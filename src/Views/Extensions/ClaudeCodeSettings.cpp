/*
 * Builds the Claude Code settings widget: a status line and an explanation beside one button, with
 * an error label below that stays hidden until a press fails. The constructor lays these out and
 * observes the extension's isConnected value, so a change made anywhere re-runs update(). update()
 * rewrites every text, the button's style and the error line from the current state. press() calls
 * connect or disconnect according to that state, keeps the thrown message in errorText_ or clears
 * it on success, and then calls update() itself.
 */
#include "Views/Extensions/ClaudeCodeSettings.h"

#include "Kit/Palette.h"
#include "Services/Extensions/ClaudeCodeExtension.h"
#include "Views/Settings/PaneKit/PaneStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Copies the widget's palette, changes one role and sets it back, so every other role the widget
// had is kept.
void setTextColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

}  // namespace

ClaudeCodeSettings::ClaudeCodeSettings(std::shared_ptr<ClaudeCodeExtension> ext, QWidget *parent)
    : QWidget(parent),
      ext_(std::move(ext)),
      status_(new QLabel(this)),
      explanation_(new QLabel(this)),
      button_(new QPushButton(this)),
      error_(new QLabel(this))
{
    using pane_style::TextStyle;
    explanation_->setWordWrap(true);
    explanation_->setFont(pane_style::font(TextStyle::caption));
    setTextColor(explanation_, QPalette::WindowText, pane_style::secondary());
    error_->setWordWrap(true);
    error_->setFont(pane_style::font(TextStyle::caption));
    setTextColor(error_, QPalette::WindowText, kit::palette::red.toQColor());
    error_->hide();

    auto *label = new QVBoxLayout;
    label->setSpacing(2);
    label->setContentsMargins(0, 0, 0, 0);
    label->addWidget(status_);
    label->addWidget(explanation_);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(label, 1);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(row);
    layout->addWidget(error_);

    QObject::connect(button_, &QPushButton::clicked, this, [this] { press(); });
    // The returned connection is kept in observer_; the update() call below fills the widgets for
    // the state at construction, before any change is reported.
    observer_ = ext_->isConnected.observe([this] { update(); });
    update();
}

ClaudeCodeSettings::~ClaudeCodeSettings() = default;

void ClaudeCodeSettings::press()
{
    try {
        if (ext_->isConnected.peek())
            ext_->disconnect();
        else
            ext_->connect();
        // Reached only when neither call threw, so a successful press clears the message of an
        // earlier failure.
        errorText_.reset();
    } catch (const std::exception &error) {
        // ConnectError's sentence, or "<path>: <the system's reason>" for a file error.
        errorText_ = QString::fromUtf8(error.what());
    }
    // Runs on both paths, so a failure that leaves isConnected unchanged still shows its message.
    update();
}

void ClaudeCodeSettings::update()
{
    const bool connected = ext_->isConnected.peek();
    status_->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    explanation_->setText(connected ? QStringLiteral("Claude Code reports its sessions and limits to Vesk. Your status line "
                                                     "keeps working as before.")
                                    : QStringLiteral("Adds a small hook and a status-line wrapper to ~/.claude/settings.json "
                                                     "(a backup is kept). Your own status line keeps working."));
    button_->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect to Claude Code"));
    // Connecting is the prominent action: a button filled with the accent.
    if (connected) {
        // An empty style sheet puts the Disconnect button back to the default look.
        button_->setStyleSheet(QString());
    } else {
        // The label colour comes from this widget's highlighted-text role, the colour meant to
        // read on a highlight fill such as the accent.
        const QColor text = palette().color(QPalette::HighlightedText);
        button_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 5px;"
                                              " padding: 3px 10px; }")
                                   .arg(pane_style::accent().name(), text.name()));
    }
    error_->setText(errorText_.value_or(QString()));
    // Visibility follows whether a message is held, not whether it is empty, so an exception with
    // an empty what() still shows the label.
    error_->setVisible(errorText_.has_value());
    // New texts can change the wrapped height, so the layout is told to ask heightForWidth again.
    updateGeometry();
}

// Asks the layout for the whole height its word-wrapped labels need at this width.
int ClaudeCodeSettings::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

}  // namespace vesk
