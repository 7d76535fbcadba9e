#include "filelist/FolderScan.h"

#include <QFile>
#include <climits>

#include "app/ErrorTrap.h"
#include "app/Pointer.h"
#include "app/Services.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListOperations.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

namespace quenlyte {

QString gLastFolder;

#ifdef Q_OS_WIN
const int kFolderPathLimit = 260;
const int kFolderNameLimit = 260;
#else
const int kFolderPathLimit = PATH_MAX;      // counts the terminating NUL
const int kFolderNameLimit = NAME_MAX + 1;  // NAME_MAX does not
#endif

namespace {
const QString kScanLocation =
    QStringLiteral("in Durnholt2021/08/31.AddFolder.GetSubDirectories2016 ");
const QString kAddAllLocation = QStringLiteral("in Tolvane2021/08/31.Form1.PushButton3_Click ");
const QString kPickerTitle = QStringLiteral("Please select folder:");

constexpr int kHiddenSystemFolder = fs::attr::kDirectory | fs::attr::kSystem | fs::attr::kHidden;
constexpr int kLinkedFolder = kHiddenSystemFolder | fs::attr::kReparsePoint;
constexpr int kHiddenArchiveFile = fs::attr::kHidden | fs::attr::kArchive;

// The attributes of an existing folder, or -1 when the path is not one (the IsFolderPath
// test and the attribute read in one look at the path).
int FolderAttributes(const QString& path) {
    try {
        const int attributes = fs::Attributes(path);
        return (attributes & fs::attr::kDirectory) != 0 ? attributes : -1;
    } catch (const PlatformError&) {
        return -1;
    }
}

// Hidden system folders and linked folders are left out, except a file system's root.
bool IsLeftOut(const QString& folder, int attributes) {
    return (attributes == kHiddenSystemFolder || attributes == kLinkedFolder) &&
           !fs::IsRootFolder(folder);
}

bool IsUsableFolderName(const QString& name) {
    return name.size() < kFolderNameLimit && !HasUnsafeNameChars(name) &&
           !name.contains(QLatin1Char('?')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

enum class Outcome { Kept, LeftOut, Removed };

// Looks at one folder of the scan: appends its usable subfolders to subfolders and says
// whether the folder itself stays in the result.
Outcome Examine(const QString& folder, QStringList& subfolders, ErrorTrap& trap) {
    const int attributes = FolderAttributes(folder);
    if (attributes < 0) return Outcome::LeftOut;
    const bool leftOut = IsLeftOut(folder, attributes);
    if (folder.size() >= kFolderPathLimit) return leftOut ? Outcome::LeftOut : Outcome::Kept;
    PumpEvents();
    if (leftOut) return Outcome::LeftOut;
    bool unlistable = false;
    trap.Step(104, [&] {
        QStringList names;
        try {
            names = fs::ListFolder(folder, fs::EntryKind::Folders);
        } catch (const PlatformError& error) {
            if (error.Number() != errors::kPermissionDenied &&
                error.Number() != errors::kPathNotFound) {
                throw;
            }
            unlistable = true;
            return;
        }
        const QChar separator = fs::Separator();
        for (const QString& name : names) {
            PumpEvents();
            if (IsUsableFolderName(name)) subfolders.append(folder + name + separator);
        }
    });
    return unlistable ? Outcome::Removed : Outcome::Kept;
}

// Case-insensitive wildcard match: "*" any run of characters, "?" any one character.
bool MatchesWildcard(QStringView name, QStringView pattern) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n] ||
                                          pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// Appends the qualifying files of each collected folder (each ending with a separator).
// With a trap, a failure on one file is reported and skips that file; without one, it
// skips the file silently.
void AppendFilesOfFolders(FileListModel& list, const QStringList& folders, const QString& pattern,
                          ErrorTrap* trap) {
    const QChar separator = fs::Separator();
    for (const QString& collected : folders) {
        const QString folder = collected.left(collected.size() - 1);
        const QStringList names = ListFolderFiles(folder, pattern);
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('~'))) continue;
            const QString path = folder + separator + name;
            const auto append = [&] {
                if (IsExistingFile(path) && fs::Attributes(path) != kHiddenArchiveFile) {
                    list.Append(CollapseDoubleBackslashes(path));
                }
            };
            if (trap) {
                trap->Step(112, append);
            } else {
                try {
                    append();
                } catch (const PlatformError&) {
                }
            }
        }
    }
}
}  // namespace

QString BrowseForFolder(IDialogs& dialogs, QObject* owner, const QString& title,
                        const QString& start) {
    return dialogs.BrowseForFolder(owner, title, start);
}

void GetSubDirectories2016(QStringList& folders, bool recurse, IDialogs& dialogs) {
    ErrorTrap trap(dialogs, kScanLocation);
    // The caller's folders stay (even hidden system ones, whose subfolders are not
    // listed) unless their subfolders cannot be listed.
    QStringList level;
    for (qsizetype i = 0; i < folders.size();) {
        if (Examine(folders[i], level, trap) == Outcome::Removed) {
            folders.removeAt(i);
        } else {
            ++i;
        }
    }
    if (!recurse) {
        for (const QString& folder : std::as_const(level)) {
            const int attributes = FolderAttributes(folder);
            if (attributes < 0) continue;
            PumpEvents();
            if (!IsLeftOut(folder, attributes)) folders.append(folder);
        }
        return;
    }
    // Then one depth at a time: each subfolder that stays is appended, and its own
    // subfolders make up the next depth.
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& folder : std::as_const(level)) {
            if (Examine(folder, next, trap) == Outcome::Kept) folders.append(folder);
        }
        level.swap(next);
    }
}

bool HasUnsafeNameChars(const QString& name) {
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?' ||
            c == QChar::ReplacementCharacter) {
            return true;
        }
    }
    return QFile::decodeName(QFile::encodeName(name)) != name;
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern) {
    QString base = folder;
    if (!base.endsWith(fs::Separator())) base += fs::Separator();
    QStringList all;
    try {
        all = fs::ListFolder(base, fs::EntryKind::Files);
    } catch (const PlatformError&) {
        return {};
    }
    QStringList names;
    for (const QString& name : std::as_const(all)) {
        if (MatchesWildcard(name, pattern) && IsExistingFile(base + name)) names.append(name);
    }
    return names;
}

bool IsExistingFile(const QString& path) { return fs::CanOpenExisting(path); }

void AddAllWavFilesInFolder(Services& services, FileListModel& list, PointerState& pointer,
                            QObject* owner) {
    ErrorTrap trap(services.dialogs, kAddAllLocation);
    const QString extension = QStringLiteral("wav");
    trap.Step(100, [&] { services.settings.Save(keys::kExtension, extension); });
    trap.Step(102, [&] { gLastFolder = services.settings.Get(keys::kLastFolder, QString()); });
    QString folder;
    trap.Step(
        104, [&] { folder = BrowseForFolder(services.dialogs, owner, kPickerTitle, gLastFolder); });
    if (folder.isEmpty()) return;
    gLastFolder = folder;
    trap.Step(106, [&] { services.settings.Save(keys::kLastFolder, folder); });
    trap.Step(108, [&] { pointer.Set(PointerState::kBusy); });
    QStringList folders{folder + fs::Separator()};
    trap.Step(110, [&] { GetSubDirectories2016(folders, true, services.dialogs); });
    AppendFilesOfFolders(list, folders, QStringLiteral("*.") + extension, &trap);
    trap.Step(114, [&] { pointer.Set(PointerState::kDefault); });
}

void AppendFolderTree(FileListModel& list, const QString& folder, const QString& pattern,
                      IDialogs& dialogs) {
    QStringList folders{folder + fs::Separator()};
    GetSubDirectories2016(folders, true, dialogs);
    AppendFilesOfFolders(list, folders, pattern, nullptr);
}

}  // namespace quenlyte
