/*
 * Builds the About pane as a form without a preview. The app icon goes at the top of the form's
 * column, then come the header lines, a section of links built from one site address, and button
 * sections whose actions call callbacks copied from the PaneContext. The static helpers supply the
 * site, the support address and the version text, and can be called without a pane.
 */
#include "Views/Settings/Panes/AboutPane.h"

#include "Model/Defaults.h"
#include "Model/NotchViewModel.h"
#include "Platform/AppIcon.h"
#include "Services/Updater/Updater.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Views/Settings/PaneKit/PaneStyle.h"

#include "VeskVersion.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

QUrl AboutPane::website()
{
    // A function-local static, so the URL is built on the first call and reused after that.
    static const QUrl address(QStringLiteral(VESK_WEBSITE));
    return address;
}

QString AboutPane::supportAddress() { return QStringLiteral(VESK_SUPPORT_ADDRESS); }

QString AboutPane::versionLine(const QString &version, long long build)
{
    // For example, ("", 7) gives "Version – (7)" and ("1.2", 7) gives "Version 1.2 (7)".
    return QStringLiteral("Version %1 (%2)").arg(version.isEmpty() ? QStringLiteral("\u2013") : version).arg(build);
}

AboutPane::AboutPane(const PaneContext &context, QWidget *parent) : PaneScaffold(std::nullopt, {}, parent)
{
    using namespace pane_style;
    PaneForm &f = form();

    auto *icon = new QLabel(&f);
    QPixmap image = QPixmap::fromImage(appIconImage(112, devicePixelRatioF()));
    icon->setPixmap(image);
    icon->setFixedSize(112, 112);
    icon->setContentsMargins(0, 0, 0, 0);
    // When the form's layout is a vertical box, putting spacing at index 0 and the icon at index 1
    // places both above every row already in the form.
    if (auto *column = qobject_cast<QVBoxLayout *>(f.layout())) {
        column->insertSpacing(0, 8);
        column->insertWidget(1, icon, 0, Qt::AlignHCenter);
    }
    f.headerText(QStringLiteral("Vesk"), pane_style::font(TextStyle::largeTitle, QFont::DemiBold), false);
    f.headerText(versionLine(QStringLiteral(VESK_VERSION), context.model->services().updater->currentBuild()), pane_style::font(TextStyle::body), true);
    f.headerText(QStringLiteral("A dynamic island for the top of your screen."), pane_style::font(TextStyle::body), true)
        ->setContentsMargins(0, 2, 0, 6);

    const QUrl site = website();
    // Copies the site address and replaces only its path, so the scheme and host stay the same;
    // "/privacy" gives the site's privacy page.
    auto page = [site](const QString &path) {
        QUrl address = site;
        address.setPath(path);
        return address;
    };
    f.section();
    f.addLink(QStringLiteral("Website"), site.host(), site);
    f.addLink(QStringLiteral("Patch notes"), QStringLiteral("What\u2019s new"), page(QStringLiteral("/changelog")));
    f.addLink(QStringLiteral("Privacy"), QStringLiteral("Privacy policy"), page(QStringLiteral("/privacy")));
    // The mailto link is built from the same address the row displays.
    f.addLink(QStringLiteral("Support"), supportAddress(), QUrl(QStringLiteral("mailto:") + supportAddress()));

    f.section();
    // The callback is copied out of the context so the button's lambda does not depend on the
    // context reference after construction. An empty callback makes the button do nothing.
    const auto showOnboarding = context.showOnboarding;
    f.addButton([] { return QStringLiteral("Welcome tour"); }, QStringLiteral("Show"), [showOnboarding] {
        if (showOnboarding)
            showOnboarding();
    });

    f.section();
    f.addButton([] { return QStringLiteral("Restore all options to their defaults"); }, QStringLiteral("Reset Settings"),
                [] { Defaults::reset(); }, {}, true);
    const auto quit = context.quit;
    f.addButton([] { return QStringLiteral("Quit Vesk"); }, QStringLiteral("Quit"), [quit] {
        if (quit)
            quit();
    });
}

}  // namespace vesk
