/*
 * A row that binds a double setting to a title, a slider, the value as text and a reset button.
 * The slider works in integer ticks from 0 to ticks_, and tick i stands for min + i·step. A move
 * by the user writes that tick's value through the binding; refresh then re-reads the binding into
 * every widget while the slider's signals are blocked, so a refresh never writes anything back.
 * Pressing and releasing the slider are passed on to onEditing. dragTo, release and reset drive
 * the same widget paths a user would.
 */
#include "Views/Settings/PaneKit/SliderRow.h"

#include "Views/Settings/PaneKit/PaneStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace vesk {

QString SliderRow::formatSeconds(double value) { return QString::asprintf("%.1f s", value); }

SliderRow::SliderRow(Spec spec, QWidget *parent)
    : QWidget(parent), spec_(std::move(spec)), slider_(new QSlider(Qt::Horizontal, this)), text_(new QLabel(this)),
      reset_(new QToolButton(this))
{
    const double span = spec_.max - spec_.min;
    // The span in steps, rounded; a range of 0 to 1 with step 0.1 gives 10 ticks, which is 11
    // positions. A step that is not positive, or an empty or inverted range, gives 0 ticks, a
    // single position.
    ticks_ = spec_.step > 0 && span > 0 ? int(std::lround(span / spec_.step)) : 0;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *title = new QLabel(spec_.title, this);
    row->addWidget(title);
    row->addStretch(1);
    slider_->setRange(0, ticks_);
    slider_->setFixedWidth(170);
    slider_->setAccessibleName(spec_.title);
    row->addWidget(slider_);
    text_->setFixedWidth(56);
    text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText, pane_style::secondary());
    text_->setPalette(p);
    row->addWidget(text_);
    reset_->setAutoRaise(true);
    reset_->setIcon(QIcon(pane_style::symbolPixmap(kit::SymbolName("arrow.counterclockwise"), 14,
                                                   pane_style::secondary(), devicePixelRatioF())));
    // The tooltip's default value is formatted only once, here.
    reset_->setToolTip(QStringLiteral("Reset to default (%1)").arg(spec_.format(resetValue())));
    reset_->setAccessibleName(QStringLiteral("Reset"));
    // The button keeps its space when hidden, so the title, slider and text do not shift as it
    // appears and disappears.
    QSizePolicy keep = reset_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    reset_->setSizePolicy(keep);
    row->addWidget(reset_);

    // This fires for the user's drags and for dragTo's setValue; refresh's own setValue is
    // blocked.
    connect(slider_, &QSlider::valueChanged, this, [this](int tick) { moved(tick); });
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        if (spec_.onEditing)
            spec_.onEditing(true);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (spec_.onEditing)
            spec_.onEditing(false);
    });
    connect(reset_, &QToolButton::clicked, this, [this] {
        // After the default is written, refresh hides and disables the button.
        spec_.value.set(resetValue());
        refresh();
    });
    refresh();
}

SliderRow::~SliderRow()
{
    // A row that goes while held (its pane replaced, the window closed) still ends the drag, so
    // nothing waits for a release that never comes.
    if (slider_->isSliderDown() && spec_.onEditing)
        spec_.onEditing(false);
}

int SliderRow::nearestTick(double value) const
{
    // A step that is not above zero (NaN included) or a value that is not finite maps to tick 0.
    if (!(spec_.step > 0) || !std::isfinite(value))
        return 0;
    // With min 0 and step 0.1, a value of 0.37 gives 3.7, which rounds to tick 4; values beyond
    // the range clamp to 0 or ticks_.
    const long i = std::lround((value - spec_.min) / spec_.step);
    return int(std::clamp<long>(i, 0, ticks_));
}

double SliderRow::valueOfTick(int i) const
{
    const double v = spec_.min + i * spec_.step;
    // The rounding removes floating-point noise from i·step; 3·0.1, which is 0.30000000000000004,
    // is stored as 0.3.
    return std::round(v * 1e10) / 1e10;
}

// With step 0.1 and a default of 0.5, a value of 0.54 counts as at the default.
bool SliderRow::isAtDefault() const { return std::abs(spec_.value.get() - resetValue()) < spec_.step / 2; }

QString SliderRow::valueText() const { return text_->text(); }

bool SliderRow::isHeld() const { return slider_->isSliderDown(); }

void SliderRow::refresh()
{
    const double value = spec_.value.get();
    {
        // Without the blocker, setValue would emit valueChanged, moved would store the tick's
        // value, and a stored value off the ticks would be snapped.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(nearestTick(value));
    }
    text_->setText(spec_.format(value));
    const bool atDefault = isAtDefault();
    reset_->setVisible(!atDefault);
    reset_->setEnabled(!atDefault);
}

void SliderRow::moved(int tick)
{
    // Only a move of the user's stores a value: a stored value off the ticks stays as it is until then.
    spec_.value.set(valueOfTick(tick));
    refresh();  // a row outside a form follows its own writes too
}

void SliderRow::dragTo(double value, bool hold)
{
    if (!slider_->isEnabled())
        return;
    // setSliderDown emits sliderPressed and sliderReleased, so a drag from code also calls
    // onEditing(true) and then onEditing(false).
    if (!slider_->isSliderDown())
        slider_->setSliderDown(true);
    // If the value maps to the current tick, no valueChanged is emitted and nothing is stored.
    slider_->setValue(nearestTick(value));
    if (!hold)
        slider_->setSliderDown(false);
}

void SliderRow::release()
{
    // Releasing only while held keeps onEditing(false) from being sent twice.
    if (slider_->isSliderDown())
        slider_->setSliderDown(false);
}

void SliderRow::reset()
{
    reset_->click();  // a disabled button ignores it
}

}  // namespace vesk
