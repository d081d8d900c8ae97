/*
 * Builds the System Stats options as a PaneForm with one section of two switches, each bound to a
 * SystemStatsExtension setting, and keeps their check boxes for the accessors.
 */
#include "Views/Extensions/SystemStatsSettings.h"

#include "Services/Extensions/SystemStatsExtension.h"

namespace vesk {

SystemStatsSettings::SystemStatsSettings(QWidget *parent) : PaneForm(Style::embedded, parent)
{
    section();
    warnCPU_ = addSwitch(QStringLiteral("Show when the processor stays busy"), Binding<bool>(SystemStatsExtension::warnCPU))
                   .checkBox;
    warnHeat_ = addSwitch(QStringLiteral("Show when your computer runs hot"), Binding<bool>(SystemStatsExtension::warnHeat))
                    .checkBox;
}

}  // namespace vesk
