#include "filelist/FolderScan.h"

#include <QCollator>
#include <QFile>
#include <algorithm>
#include <climits>
#include <vector>

#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "base/Pointer.h"
#include "base/Services.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListOperations.h"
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
const QString kAddAllLocation = Form1Location() + QStringLiteral("PushButton3_Click ");
const QString kPickerTitle = QStringLiteral("Please select folder:");

constexpr int kHiddenSystemFolder = fs::attr::kDirectory | fs::attr::kSystem | fs::attr::kHidden;
constexpr int kLinkedFolder = kHiddenSystemFolder | fs::attr::kReparsePoint;
constexpr int kHiddenArchiveFile = fs::attr::kHidden | fs::attr::kArchive;

// The attributes of an existing folder, or -1 when the path is not one (the IsFolderPath
// test and the attribute read in one look at the path). The trailing separator is left off
// (but not a root's own), so the file system looks at the folder's entry only once.
int FolderAttributes(const QString& path) {
    const QChar separator = fs::Separator();
    QStringView entry = path;
    if (entry.size() > 1 && entry.endsWith(separator)) {
        const QStringView bare = entry.chopped(1);
        if (!bare.endsWith(separator) && !bare.endsWith(QLatin1Char(':'))) entry = bare;
    }
    try {
        const int attributes = fs::Attributes(entry.toString());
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
           name != QLatin1String(".") && name != QLatin1String("..");
}

bool Stopped(const bool* stop) { return stop != nullptr && *stop; }

enum class Outcome { Kept, LeftOut, Removed };

// The files of each folder that the collection read, as listed (unsorted), so the
// adding operations read each folder only once. The folders read are the collected folders
// in their order, less those that were not read.
struct FolderReading {
    QString folder;
    QStringList files;
};
using FolderReadings = std::vector<FolderReading>;

// Looks at one folder of the scan: appends its usable subfolders to subfolders (and, when
// asked, records its files) and says whether the folder itself stays in the result.
Outcome Examine(const QString& folder, QStringList& subfolders, ErrorTrap& trap,
                FolderReadings* readings, const EventPump& pump, const bool* stop,
                FolderScanReport* report) {
    const int attributes = FolderAttributes(folder);
    if (attributes < 0) return Outcome::LeftOut;
    const bool leftOut = IsLeftOut(folder, attributes);
    if (folder.size() >= kFolderPathLimit) return leftOut ? Outcome::LeftOut : Outcome::Kept;
    if (pump) pump();
    if (leftOut || Stopped(stop)) return Outcome::LeftOut;
    bool unlistable = false;
    trap.Step(104, [&] {
        QStringList names;
        try {
            if (readings) {
                // The files are sorted once matched: most of them are not wanted.
                fs::FolderEntries entries = fs::ListFolderEntries(folder);
                readings->push_back({folder, std::move(entries.files)});
                names = std::move(entries.folders);
            } else {
                names = fs::ListFolder(folder, fs::EntryKind::Folders);
            }
            SortLikeFileManager(names);
        } catch (const PlatformError& error) {
            if (error.Number() != errors::kPermissionDenied &&
                error.Number() != errors::kPathNotFound) {
                throw;
            }
            unlistable = true;
            if (report != nullptr) {
                report->unreadable.push_back(
                    {folder, QString(),
                     error.Number() == errors::kPermissionDenied
                         ? QStringLiteral("the folder cannot be read: permission denied")
                         : QStringLiteral("the folder disappeared while it was read")});
            }
            return;
        }
        const QChar separator = fs::Separator();
        for (const QString& name : std::as_const(names)) {
            if (pump) pump();
            if (Stopped(stop)) return;
            if (IsUsableFolderName(name)) {
                subfolders.append(folder + name + separator);
            } else if (report != nullptr && HasUnsafeNameChars(name)) {
                report->undecodable.push_back(
                    {folder, name, QStringLiteral("a folder whose name is not valid text")});
            }
        }
    });
    return unlistable ? Outcome::Removed : Outcome::Kept;
}

// GetSubDirectories2016, recording the files of every folder it reads when readings is given.
// With stop given, the collection ends as soon as it turns true (the program is ending).
void CollectFolders(QStringList& folders, bool recurse, IDialogs& dialogs, FolderReadings* readings,
                    const bool* stop, FolderScanReport* report = nullptr,
                    const EventPump& pump = {}) {
    ErrorTrap trap(dialogs, kScanLocation);
    // The caller's folders stay (even hidden system ones, whose subfolders are not
    // listed) unless their subfolders cannot be listed.
    QStringList level;
    for (qsizetype i = 0; i < folders.size();) {
        if (Stopped(stop)) return;
        if (Examine(folders[i], level, trap, readings, pump, stop, report) == Outcome::Removed) {
            folders.removeAt(i);
        } else {
            ++i;
        }
    }
    if (!recurse) {
        for (const QString& folder : std::as_const(level)) {
            const int attributes = FolderAttributes(folder);
            if (attributes < 0) continue;
            if (pump) pump();
            if (Stopped(stop)) return;
            if (!IsLeftOut(folder, attributes)) folders.append(folder);
        }
        return;
    }
    // Then one depth at a time: each subfolder that stays is appended, and its own
    // subfolders make up the next depth.
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& folder : std::as_const(level)) {
            if (Stopped(stop)) return;
            if (Examine(folder, next, trap, readings, pump, stop, report) == Outcome::Kept)
                folders.append(folder);
        }
        level.swap(next);
    }
}

QString WithSeparator(const QString& folder) {
    return folder.endsWith(fs::Separator()) ? folder : folder + fs::Separator();
}

bool SameLetter(QChar a, QChar b) {
    if (a == b) return true;
    if (a.unicode() < 128 && b.unicode() < 128) {  // most names: no table look-up
        const char16_t folded = a.unicode() | 0x20;
        return folded == (b.unicode() | 0x20) && folded >= u'a' && folded <= u'z';
    }
    return a.toCaseFolded() == b.toCaseFolded();
}

// Case-insensitive wildcard match: "*" any run of characters, "?" any one character.
bool MatchesWildcard(QStringView name, QStringView pattern) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || SameLetter(pattern[p], name[n]))) {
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

QStringList Matches(const QStringList& names, const QString& pattern) {
    QStringList matches;
    for (const QString& name : names) {
        if (MatchesWildcard(name, pattern)) matches.append(name);
    }
    return matches;
}

// Appends the qualifying files of each collected folder (each ending with a separator),
// taking the names recorded while collecting where there are some. With a trap, a failure
// on one file is reported and skips that file; without one, it skips the file silently.
void AppendFilesOfFolders(FileListModel& list, const QStringList& folders, const QString& pattern,
                          const FolderReadings& readings, ErrorTrap* trap, const bool* stop,
                          FolderScanReport* report = nullptr) {
    const QChar separator = fs::Separator();
    size_t next = 0;  // the next reading not yet used
    for (const QString& collected : folders) {
        if (Stopped(stop)) return;
        const QString folder = collected.left(collected.size() - 1);
        // Both sources give regular files only (the reading knows each entry's kind); each
        // name is still tried for opening, once, by the test below.
        QStringList names;
        if (next < readings.size() && readings[next].folder == collected) {
            names = Matches(readings[next++].files, pattern);
            SortLikeFileManager(names);
        } else {
            names = ListFolderFiles(folder, pattern);
        }
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('~'))) continue;
            const QString path = folder + separator + name;
            // Only a name beginning with "." can be hidden: other names need no attributes.
            const bool hiddenName = name.startsWith(QLatin1Char('.'));
            const auto append = [&] {
                if (!IsExistingFile(path)) {
                    if (report == nullptr) return;
                    if (HasUnsafeNameChars(name)) {
                        report->undecodable.push_back(
                            {collected, name, QStringLiteral("the file name is not valid text")});
                    } else if (fs::Exists(path)) {
                        report->unreadable.push_back(
                            {collected, name, QStringLiteral("the file cannot be opened")});
                    }
                    return;
                }
                if (!hiddenName || fs::Attributes(path) != kHiddenArchiveFile)
                    list.Append(CollapseDoubleBackslashes(path));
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

void GetSubDirectories2016(QStringList& folders, bool recurse, IDialogs& dialogs) {
    CollectFolders(folders, recurse, dialogs, nullptr, nullptr);
}

bool HasUnsafeNameChars(const QString& name) { return !fs::IsValidName(name); }

void SortLikeFileManager(QStringList& names) {
    if (names.size() < 2) return;
    QCollator collator;  // the user's language
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    struct Keyed {
        QCollatorSortKey key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (const QString& name : std::as_const(names))
        keyed.push_back({collator.sortKey(name), name});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name < b.name;  // a fixed order for equal names
    });
    for (qsizetype i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].name);
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern) {
    const QString base = WithSeparator(folder);
    try {
        QStringList names = Matches(fs::ListFolder(base, fs::EntryKind::Files), pattern);
        names.removeIf([&](const QString& name) { return !IsListableFile(base + name); });
        SortLikeFileManager(names);
        return names;
    } catch (const PlatformError&) {
        return {};
    }
}

bool IsExistingFile(const QString& path) { return fs::CanOpenExisting(path); }

bool IsListableFile(const QString& path) { return fs::IsOpenableRegularFile(path); }

void AddAllWavFilesInFolder(Services& services, FileListModel& list, PointerState& pointer,
                            QObject* owner, const bool* stop, const EventPump& pump) {
    ErrorTrap trap(services.dialogs, kAddAllLocation);
    const QString extension = QStringLiteral("wav");
    trap.Step(100, [&] { services.settings.Save(keys::kExtension, extension); });
    trap.Step(102, [&] { gLastFolder = services.settings.Get(keys::kLastFolder, QString()); });
    QString folder;
    trap.Step(
        104, [&] { folder = BrowseForFolder(services.dialogs, owner, kPickerTitle, gLastFolder); });
    if (folder.isEmpty()) return;
    trap.Step(106, [&] { services.settings.Save(keys::kLastFolder, folder); });
    trap.Step(108, [&] { pointer.Set(PointerState::kBusy); });
    QStringList folders{folder + fs::Separator()};
    FolderReadings readings;
    trap.Step(110, [&] {
        CollectFolders(folders, true, services.dialogs, &readings, stop, nullptr, pump);
    });
    AppendFilesOfFolders(list, folders, QStringLiteral("*.") + extension, readings, &trap, stop);
    if (Stopped(stop)) return;
    trap.Step(114, [&] { pointer.Set(PointerState::kDefault); });
}

void AppendFolderTree(FileListModel& list, const QString& folder, const QString& pattern,
                      IDialogs& dialogs, const bool* stop, FolderScanReport* report,
                      const EventPump& pump) {
    QStringList folders{folder + fs::Separator()};
    FolderReadings readings;
    CollectFolders(folders, true, dialogs, &readings, stop, report, pump);
    AppendFilesOfFolders(list, folders, pattern, readings, nullptr, stop, report);
}

}  // namespace quenlyte
