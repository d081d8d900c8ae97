/*
 * Lays out a pane as a column: an optional fixed-height preview strip above a frameless scroll
 * area that holds the form. The strip is made only when both a preview height and a preview
 * function are given. It is described once in the constructor and again on every change of the
 * standard user defaults, through a connection kept for the scaffold's lifetime. refreshPreview
 * wraps the preview's element in a height frame, a rounded clip and a border, applies the opacity
 * function if one is set, and hands the result to the strip.
 */
#include "Views/Settings/PaneKit/PaneScaffold.h"

#include "Platform/UserDefaults.h"
#include "Views/Settings/PaneKit/KitWidget.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Views/Settings/PaneKit/PaneStyle.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

PaneScaffold::PaneScaffold(std::optional<double> previewHeight, std::function<kit::Element()> preview, QWidget *parent)
    : QWidget(parent), previewHeight_(previewHeight), preview_(std::move(preview)), form_(new PaneForm)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (previewHeight_ && preview_) {
        strip_ = new KitWidget(this);
        // The preview height plus the 16-point top padding added in refreshPreview (the bottom
        // padding is 0), rounded up; a height of 120.4 gives 137.
        strip_->setFixedHeight(int(std::ceil(*previewHeight_ + 16)));
        column->addWidget(strip_);
        refreshPreview();
        settings_ = UserDefaults::standard().changed.connect([this] { refreshPreview(); });
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form_);
    column->addWidget(scroll, 1);
}

PaneScaffold::~PaneScaffold() = default;

kit::Element PaneScaffold::previewContent() const
{
    // Without a preview function this gives an empty element, so it can be called even when no
    // strip exists.
    return preview_ ? preview_() : kit::Empty();
}

void PaneScaffold::refreshPreview()
{
    // strip_ is set only when both the height and the function exist, so past this guard both can
    // be used without checks.
    if (!strip_)
        return;
    using namespace kit;
    const auto frame = RoundedRectangle(12, CornerStyle::continuous);
    const Color border = pane_style::kitColor(pane_style::primary()).opacity(0.1);
    // The border is inset by 0.5, half its 1-point width, so its line lies inside the clipped
    // frame's edge.
    Element strip = preview_()
                        .frame(std::nullopt, *previewHeight_)
                        .maxFrame()
                        .frame(std::nullopt, *previewHeight_)
                        .clipShape(frame)
                        .overlay(Stroke(frame, border, {.width = 1}).padding(0.5));
    if (previewOpacity_)
        strip = strip.opacity(previewOpacity_());
    strip_->setRoot(strip.padding(Edges{.top = 16, .leading = 20, .bottom = 0, .trailing = 20}));
}

void PaneScaffold::setPreviewOpacity(std::function<double()> opacity)
{
    previewOpacity_ = std::move(opacity);
    // Describes the strip again at once, so the new opacity shows without waiting for a settings
    // change.
    refreshPreview();
}

}  // namespace vesk
