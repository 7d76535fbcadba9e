#include <gtest/gtest.h>

#include <QFile>

#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

TEST(Settings, DefaultsComeBackAsText) {
    test::Sandbox sandbox;
    SettingsStore store(sandbox.Path(QStringLiteral("s.ini")));
    EXPECT_EQ(store.Get(keys::kLastFolder, QString()), QString());
    EXPECT_EQ(store.Get(keys::kSnapshot, false), QStringLiteral("False"));
    EXPECT_EQ(store.Get(keys::kExtension, 42), QStringLiteral("42"));
    EXPECT_EQ(store.Get(keys::kOutputFolder, QStringLiteral("/home/x/Desktop/")),
              QStringLiteral("/home/x/Desktop/"));
}

TEST(Settings, SaveReplacesAndAFreshStoreReadsItBack) {
    test::Sandbox sandbox;
    const QString file = sandbox.Path(QStringLiteral("s.ini"));
    SettingsStore(file).Save(keys::kOutputFolder, QStringLiteral("/tmp/a/"));
    SettingsStore(file).Save(keys::kOutputFolder, QStringLiteral("/tmp/b/"));
    SettingsStore(file).Save(keys::kLastFolder, QString());
    EXPECT_EQ(SettingsStore(file).Get(keys::kOutputFolder, QString()), QStringLiteral("/tmp/b/"));
    // A key that exists with an empty value is not replaced by the default.
    EXPECT_EQ(SettingsStore(file).Get(keys::kLastFolder, QStringLiteral("default")), QString());
    // The key keeps its space on disk as a key of its own, not a group.
    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Output%20Folder"));
}

TEST(Settings, EveryCharacterCodeFrom1To255RoundTrips) {
    test::Sandbox sandbox;
    const QString file = sandbox.Path(QStringLiteral("s.ini"));
    QString value;
    for (int code = 1; code <= 255; ++code) value.append(QChar(code));
    value += value;  // and again, so every code also follows every other kind
    SettingsStore(file).Save(keys::kSnapshot, value);
    EXPECT_EQ(SettingsStore(file).Get(keys::kSnapshot, QString()), value);
    for (const QString& awkward : {QStringLiteral("@Invalid()"), QStringLiteral("a,b;c=d"),
                                   QStringLiteral(" spaced "), QStringLiteral("\"quoted\"")}) {
        SettingsStore(file).Save(keys::kLastFolderDot, awkward);
        EXPECT_EQ(SettingsStore(file).Get(keys::kLastFolderDot, QString()), awkward);
    }
}

TEST(Settings, AStoreThatCannotBeWrittenFailsToSave) {
    test::Sandbox sandbox;
    // The store's file sits below a plain file, so its folder can never be made.
    const QString blocker = sandbox.MakeFile(QStringLiteral("blocker"));
    SettingsStore store(blocker + QStringLiteral("/s.ini"));
    EXPECT_THROW(store.Save(keys::kLastFolder, QStringLiteral("x")), PlatformError);
}

}  // namespace
}  // namespace quenlyte
