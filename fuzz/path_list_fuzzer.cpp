// The --files-from reader. Half the inputs are read as they are, in both forms: no entry is
// empty or holds its separator, each is a piece of the list, and there are no more entries
// than separators allow. The other half are lists written from entries of any bytes (new
// lines, CR LF or NUL, with empty lines and with or without a last separator): the reader
// gives back exactly the entries written, those that are not text by their real bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QStringList>
#include <cstdint>

#include "FuzzSupport.h"
#include "cli/CliInputs.h"

using namespace quenlyte;

namespace {

QStringList Read(const QString& path, bool nul, cli::RawNames& raw) {
    QStringList paths;
    QString error;
    FUZZ_CHECK(cli::ReadPathList(path, nul, paths, raw, error));
    FUZZ_CHECK(error.isEmpty());
    return paths;
}

// The bytes an entry stands for: its real bytes when they are not text.
QByteArray BytesOf(const QString& path, const cli::RawNames& raw) {
    const auto found = raw.constFind(path);
    return found != raw.constEnd() ? *found : QFile::encodeName(path);
}

void ReadAsItIs(const QString& path, const QByteArray& bytes) {
    for (const bool nul : {false, true}) {
        cli::RawNames raw;
        const QStringList paths = Read(path, nul, raw);
        FUZZ_CHECK(paths.size() <= bytes.count(nul ? '\0' : '\n') + 1);
        for (const QString& entry : paths) {
            FUZZ_CHECK(!entry.isEmpty());
            FUZZ_CHECK(!entry.contains(nul ? QChar(0) : QChar(u'\n')));
            // Its bytes are a piece of the list.
            const QByteArray piece = BytesOf(entry, raw);
            FUZZ_CHECK(!piece.isEmpty() && !piece.contains(nul ? '\0' : '\n'));
            FUZZ_CHECK(bytes.contains(piece));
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
    cli::RawNames raw;
    const QStringList paths = Read(path, nul, raw);
    FUZZ_CHECK(paths.size() == entries.size());
    // Every entry comes back as its own bytes, text or not.
    for (int i = 0; i < paths.size() && i < entries.size(); ++i) {
        FUZZ_CHECK(BytesOf(paths[i], raw) == entries[i]);
        FUZZ_CHECK(raw.contains(paths[i]) == !cli::IsDecodableName(entries[i]));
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
