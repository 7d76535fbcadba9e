// The --files-from reader. Half the inputs are read as they are, in both forms: no entry is
// empty or holds its separator, and there are no more entries than separators allow. The
// other half are lists written from entries (new lines, CR LF or NUL, with empty lines and
// with or without a last separator): the reader gives back exactly the entries written.
#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QStringList>
#include <cstdint>

#include "FuzzSupport.h"
#include "cli/CliInputs.h"

using namespace quenlyte;

namespace {

QStringList Read(const QString& path, bool nul) {
    QStringList paths;
    QString error;
    FUZZ_CHECK(cli::ReadPathList(path, nul, paths, error));
    FUZZ_CHECK(error.isEmpty());
    return paths;
}

void ReadAsItIs(const QString& path, const QByteArray& bytes) {
    for (const bool nul : {false, true}) {
        const QStringList paths = Read(path, nul);
        FUZZ_CHECK(paths.size() <= bytes.count(nul ? '\0' : '\n') + 1);
        for (const QString& entry : paths) {
            FUZZ_CHECK(!entry.isEmpty());
            FUZZ_CHECK(!entry.contains(nul ? QChar(0) : QChar(u'\n')));
        }
    }
}

void WrittenAndReadBack(const QString& path, FuzzedDataProvider& in) {
    const bool nul = in.ConsumeBool();
    const bool crlf = !nul && in.ConsumeBool();
    QByteArray list;
    QList<QByteArray> entries;
    while (in.remaining_bytes() > 0) {
        const std::string text = in.ConsumeRandomLengthString(40);
        QByteArray entry(text.data(), static_cast<int>(text.size()));
        entry.replace(nul ? '\0' : '\n', nul ? '/' : '_');
        // A line that ends with CR is a line of a CR LF list.
        if (!crlf) {
            while (entry.endsWith('\r')) entry.chop(1);
        }
        list += entry;
        // A last line may lack its line end, unless it ends with a CR of its own.
        if (in.remaining_bytes() > 0 || entry.endsWith('\r') || in.ConsumeBool()) {
            list += nul ? QByteArray(1, '\0') : (crlf ? QByteArray("\r\n") : QByteArray("\n"));
        }
        if (!entry.isEmpty()) entries.append(entry);
    }
    fuzz::WriteFile(path, list);
    const QStringList paths = Read(path, nul);
    FUZZ_CHECK(paths.size() == entries.size());
    for (int i = 0; i < paths.size() && i < entries.size(); ++i) {
        FUZZ_CHECK(paths[i] == QFile::decodeName(entries[i]));
        // A name in the file system's encoding comes back as the same bytes.
        if (QFile::decodeName(entries[i]).toUtf8() == entries[i]) {
            FUZZ_CHECK(QFile::encodeName(paths[i]) == entries[i]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::ScratchPath("list");
    if (size == 0) return 0;
    if (data[0] & 1) {
        const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
        fuzz::WriteFile(path, bytes);
        ReadAsItIs(path, bytes);
    } else {
        FuzzedDataProvider in(data + 1, size - 1);
        WrittenAndReadBack(path, in);
    }
    return 0;
}
