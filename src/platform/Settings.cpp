/*
 * Opens a fresh QSettings for every Get and Save, on the native per-user store or on the INI file
 * given at construction, so nothing is cached between calls. Get falls back to the default
 * rendered as text when the key is absent; Save writes through at once and turns any store error
 * into PlatformError.
 */
#include "platform/Settings.h"

#include <QSettings>
#include <memory>

#include "platform/PlatformError.h"

namespace quenlyte {

namespace {
const QString kApplication = QStringLiteral("Brennwick");
const QString kSection = QStringLiteral("Quenlyte");

// The native store is addressed by application and section; a file of its own stands
// for both.
std::unique_ptr<QSettings> Open(const QString& iniFile) {
    if (iniFile.isEmpty()) {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           kApplication, kSection);
    }
    return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

QString DefaultAsText(const QVariant& value) {
    // Booleans are spelled "True" and "False" here, where QVariant::toString would give the
    // lowercase "true" and "false".
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return value.toString();
}
}  // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::SettingsStore(QString iniFile) : mIniFile(std::move(iniFile)) {}

QString SettingsStore::Get(const QString& key, const QVariant& defaultValue) const {
    const auto settings = Open(mIniFile);
    if (!settings->contains(key)) return DefaultAsText(defaultValue);
    return settings->value(key).toString();
}

void SettingsStore::Save(const QString& key, const QString& value) {
    const auto settings = Open(mIniFile);
    settings->setValue(key, value);
    // sync forces the write now, so status reports whether it worked; without it a failure would
    // surface only later, unseen.
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        throw PlatformError(errors::kPermissionDenied,
                            QStringLiteral("Cannot save the setting ") + key);
    }
}

}  // namespace quenlyte
