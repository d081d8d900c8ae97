#include "Platform/linux/Desktop/GnomeBanners.h"

#include "Base/SharedLibrary.h"

#include <gio/gio.h>

namespace vesk {

namespace {

// GIO is opened only where a GNOME setting is read: elsewhere it and what it pulls in (GObject,
// libmount, libselinux, ...) cost the process nothing.
struct Gio : LibraryTable {
    using LibraryTable::LibraryTable;
    Function<decltype(g_settings_schema_source_get_default)> sourceDefault{this, "g_settings_schema_source_get_default"};
    Function<decltype(g_settings_schema_source_lookup)> lookup{this, "g_settings_schema_source_lookup"};
    Function<decltype(g_settings_schema_has_key)> hasKey{this, "g_settings_schema_has_key"};
    Function<decltype(g_settings_schema_get_key)> getKey{this, "g_settings_schema_get_key"};
    Function<decltype(g_settings_schema_key_get_value_type)> valueType{this, "g_settings_schema_key_get_value_type"};
    Function<decltype(g_settings_schema_key_unref)> keyUnref{this, "g_settings_schema_key_unref"};
    Function<decltype(g_settings_schema_unref)> schemaUnref{this, "g_settings_schema_unref"};
    Function<decltype(g_settings_new_full)> settingsNew{this, "g_settings_new_full"};
    Function<decltype(g_settings_get_boolean)> getBoolean{this, "g_settings_get_boolean"};
    Function<decltype(g_variant_type_equal)> typeEqual{this, "g_variant_type_equal"};  // GLib's, found through GIO
};

}  // namespace

std::optional<bool> gnomeShowBanners()
{
    static constexpr const char *schemaId = "org.gnome.desktop.notifications";
    static constexpr const char *key = "show-banners";
    static const Gio *const gio = loadedLibrary<Gio>({"libgio-2.0.so.0"});
    // One settings object for the process once the schema is found: it follows the backend's changes.
    static GSettings *settings = [] () -> GSettings * {
        if (!gio)
            return nullptr;
        GSettingsSchemaSource *source = gio->sourceDefault();
        if (!source)
            return nullptr;
        GSettingsSchema *schema = gio->lookup(source, schemaId, TRUE);
        if (!schema)
            return nullptr;
        const bool hasKey = gio->hasKey(schema, key);
        GSettings *made = nullptr;
        if (hasKey) {
            GSettingsSchemaKey *info = gio->getKey(schema, key);
            if (gio->typeEqual(gio->valueType(info), G_VARIANT_TYPE_BOOLEAN))
                made = gio->settingsNew(schema, nullptr, nullptr);
            gio->keyUnref(info);
        }
        gio->schemaUnref(schema);
        return made;
    }();
    if (!settings)
        return std::nullopt;
    return gio->getBoolean(settings, key) != FALSE;
}

}  // namespace vesk
