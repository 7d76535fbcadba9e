/*
 * Gathers the command-line tool's input files. It reads path lists from a file or standard input,
 * expands folders into their .wav files through the shared folder scan, and records a problem for
 * each input that cannot be used. A name whose bytes do not decode in the system's file-name
 * encoding travels as a key made by RawNameKey, with its real bytes kept in RawNames. ExpandInputs
 * can then report it with escaped bytes instead of passing on a mangled name. Each expanded file
 * carries the index of its folder, or -1 when named directly.
 */
#include "cli/CliInputs.h"

#include <QFile>
#include <QSet>

#include "base/SharedRoutines.h"
#include "cli/Console.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "platform/FileSystem.h"

#ifndef Q_OS_WIN
#include <dirent.h>
#endif

namespace quenlyte::cli {

namespace {

// A folder written with trailing separators loses them (a root keeps its own), so its files
// read "folder/x.wav", not "folder//x.wav".
QString WithoutTrailingSeparators(QString folder) {
    while (folder.size() > 1 && folder.endsWith(fs::Separator())) folder.chop(1);
    return folder;
}

// The length of the valid UTF-8 sequence at bytes[i], or 0 when there is none.
int Utf8Length(const QByteArray& bytes, qsizetype i) {
    // Bytes are read as unsigned so comparisons with 0x80 and above hold whatever the signedness
    // of char.
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    unsigned int code = 0;
    if (lead < 0x80) return 1;
    // Leads 0xc0 and 0xc1 are excluded because they can only start overlong two-byte forms; leads
    // above 0xf4 would exceed U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the array counts as invalid instead of being read past
    // the end.
    if (i + length > bytes.size()) return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        // Example: E2 82 AC gives (2 << 6 | 0x02) << 6 | 0x2c = 0x20AC, length 3.
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    // Overlong three- and four-byte forms, surrogate code points and values above U+10FFFF are
    // rejected, so only shortest valid encodings count.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
    return length;
}

// The real bytes of the undecodable names in folder that read as name.
QList<QByteArray> RawNamesIn(const QString& folder, const QString& name) {
    QList<QByteArray> found;
#ifndef Q_OS_WIN
    // The folder is read with opendir because a decoded listing no longer holds the original
    // bytes. Several raw names can decode to the same text, and every one of them is kept.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) return found;
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (!IsDecodableName(bytes) && QFile::decodeName(bytes) == name) found.append(bytes);
    }
    ::closedir(dir);
#else
    // On Windows nothing is found; ExpandInputs then falls back to re-encoding the decoded name.
    Q_UNUSED(folder);
    Q_UNUSED(name);
#endif
    return found;
}

const QString kNotText = QStringLiteral(
    "the name is not valid text in the system's encoding: it cannot be passed to SoX");

}  // namespace

bool IsDecodableName(const QByteArray& bytes) {
    // A name is decodable when decoding and re-encoding give back the same bytes; any lossy step
    // makes the round trip differ.
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString RawNameKey(const QByteArray& bytes) {
    // A lone low surrogate: no name decoded from bytes holds one.
    return QFile::decodeName(bytes) + QChar(0xDC00) + QString::fromLatin1(bytes.toHex());
}

QString ShownBytes(const QByteArray& bytes) {
    QString shown;
    // Valid UTF-8 sequences go through Shown, and each other byte becomes \xNN; e.g. 'a', 0xff,
    // 'b' shows Shown("a"), then \xff, then Shown("b").
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = Utf8Length(bytes, i);
        if (length == 0) {
            shown += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16,
                                                 QLatin1Char('0'));
            ++i;
        } else {
            shown += Shown(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        }
    }
    return shown;
}

bool ReadPathList(const QString& file, bool nul, QStringList& paths, RawNames& raw,
                  QString& error) {
    QFile list;
    // "-" reads standard input instead of a file named "-".
    const bool opened = file == QLatin1String("-")
                            ? list.open(stdin, QIODevice::ReadOnly)
                            : (list.setFileName(file), list.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("cannot read the list ") + file + QStringLiteral(": ") +
                list.errorString();
        return false;
    }
    const QByteArray bytes = list.readAll();
    // A read error after a successful open still fails the whole list, and nothing is appended.
    if (list.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read the list ") + file + QStringLiteral(": ") +
                list.errorString();
        return false;
    }
    // With nul, entries end at NUL bytes and may hold newlines; otherwise each line is one entry.
    const char end = nul ? '\0' : '\n';
    // One slot per terminator plus one covers a last entry with no terminator.
    paths.reserve(paths.size() + bytes.count(end) + 1);
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype stop = bytes.indexOf(end, start);
        if (stop < 0) stop = bytes.size();
        qsizetype length = stop - start;
        // A list written on Windows ends its lines with CR LF.
        if (!nul && length > 0 && bytes[stop - 1] == '\r') --length;
        // Empty entries from blank lines or doubled terminators are skipped; e.g. "a\n\nb" gives
        // two paths.
        if (length > 0) {
            // fromRawData tests without copying. The undecodable branch copies, because this view
            // points into the local buffer that ends with the call.
            const QByteArray entry = QByteArray::fromRawData(bytes.constData() + start, length);
            if (IsDecodableName(entry)) {
                paths.append(QFile::decodeName(entry));
            } else {
                const QByteArray bytes(entry.constData(), length);
                paths.append(RawNameKey(bytes));
                // The key keeps its place in paths, so input order holds, and ExpandInputs finds
                // the bytes again in raw.
                raw.insert(paths.constLast(), bytes);
            }
        }
        start = stop + 1;
    }
    return true;
}

Inputs ExpandInputs(const QStringList& paths, const RawNames& raw, IDialogs& dialogs) {
    Inputs inputs;
    inputs.files.reserve(paths.size());
    inputs.origins.reserve(static_cast<size_t>(paths.size()));
    // Each problem stores the count of files gathered so far, which places it among the files in
    // input order.
    const auto problem = [&](const QString& status, const QString& path, bool escaped,
                             const QString& reason) {
        inputs.problems.push_back(
            {static_cast<int>(inputs.files.size()), status, path, escaped, reason});
    };
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        const auto rawName = raw.constFind(path);
        // A raw-named input is reported as failed with escaped bytes and is neither opened nor
        // scanned.
        if (rawName != raw.constEnd()) {
            problem(QStringLiteral("failed"), ShownBytes(*rawName), true, kNotText);
            continue;
        }
        // Anything that is not an existing folder, including a missing path, goes on as a file
        // with origin -1 and is not checked here.
        if (!IsFolderPath(path)) {
            inputs.files.append(path);
            inputs.origins.push_back(-1);
            continue;
        }
        const QString folder = WithoutTrailingSeparators(path);
        FileListModel folderFiles;
        FolderScanReport report;
        AppendFolderTree(folderFiles, folder, QStringLiteral("*.wav"), dialogs, nullptr, &report);
        // The folder's index is taken before the append, so the first folder is 0.
        const int origin = static_cast<int>(inputs.folders.size());
        inputs.folders.append(folder);
        for (const QString& file : folderFiles.Texts()) {
            inputs.files.append(file);
            inputs.origins.push_back(origin);
        }
        for (const FolderScanReport::Entry& entry : report.unreadable) {
            // An entry with no name is a folder that could not be read, shown without trailing
            // separators; otherwise the folder and the name are joined.
            problem(QStringLiteral("failed"),
                    entry.name.isEmpty() ? WithoutTrailingSeparators(entry.folder)
                                         : entry.folder + entry.name,
                    false, entry.reason);
        }
        // Names that read alike are looked up once, which finds all of them.
        QSet<QString> looked;
        for (const FolderScanReport::Entry& entry : report.undecodable) {
            // A repeat is skipped because RawNamesIn already returns every raw name that decodes
            // to this text.
            if (looked.contains(entry.folder + entry.name)) continue;
            looked.insert(entry.folder + entry.name);
            QList<QByteArray> names = RawNamesIn(entry.folder, entry.name);
            // When no raw bytes are found, the decoded name is re-encoded so something is still
            // shown.
            if (names.isEmpty()) names.append(QFile::encodeName(entry.name));
            for (const QByteArray& name : names) {
                problem(QStringLiteral("failed"), Shown(entry.folder) + ShownBytes(name), true,
                        entry.reason + QStringLiteral(" in the system's encoding"));
            }
        }
        // Only a folder with no files and no problems is skipped; a folder whose entries all
        // failed already has its failures listed.
        if (folderFiles.Count() == 0 && report.unreadable.empty() && report.undecodable.empty())
            problem(QStringLiteral("skipped"), path, false, QStringLiteral("no WAV files in it"));
    }
    return inputs;
}

}  // namespace quenlyte::cli
