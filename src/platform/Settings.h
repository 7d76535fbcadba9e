#pragma once

#include <QString>
#include <QVariant>

namespace quenlyte {

// The per-user settings store: application "Brennwick", section "Quenlyte", one text per key.
// Reads are not cached: every Get goes to the store and sees the last Save.
class SettingsStore {
public:
    // The user's real store (a per-user file on Linux, the registry on Windows).
    SettingsStore();
    // A store kept in the given INI file; tests use one in a temporary folder.
    explicit SettingsStore(QString iniFile);

    // The stored text, or the default as text when the key is absent: a number becomes
    // its decimal text, a Boolean false "False" (and true "True").
    QString Get(const QString& key, const QVariant& defaultValue) const;

    // Stores the text under the key, replacing any earlier value. Throws PlatformError
    // when the store cannot be written.
    void Save(const QString& key, const QString& value);

private:
    QString mIniFile;  // empty: the native store
};

// The keys the program uses.
namespace keys {
inline const QString kLastFolder = QStringLiteral("LastFolder");
inline const QString kExtension = QStringLiteral("Extension");
inline const QString kLastFolderDot = QStringLiteral("LastFolderDot");
inline const QString kOutputFolder = QStringLiteral("Output Folder");
inline const QString kSnapshot = QStringLiteral("Snapshot");
}  // namespace keys

}  // namespace quenlyte
