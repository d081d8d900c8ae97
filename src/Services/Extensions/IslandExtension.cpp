/*
 * Both defaults look up the catalogue type by the instance's id on each call and use its maker,
 * else an empty element or a bare QWidget.
 */
#include "Services/Extensions/IslandExtension.h"

#include "Services/Extensions/ExtensionStore.h"

namespace vesk {

kit::Element IslandExtension::page() const
{
    const ExtensionStore::Type *type = ExtensionStore::type(info().id);
    return type && type->page ? type->page(*this) : kit::Empty();
}

std::unique_ptr<QWidget> IslandExtension::makeSettingsView()
{
    const ExtensionStore::Type *type = ExtensionStore::type(info().id);
    return type && type->settings ? type->settings(*this) : std::make_unique<QWidget>();
}

}  // namespace vesk
