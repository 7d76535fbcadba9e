#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace quenlyte::fuzz {

// A file for one input, in a private folder on a memory file system (/dev/shm where there is
// one) so that writing every input stays cheap. The folder goes when the target ends.
QString ScratchPath(const char* name);

// Writes bytes to path, replacing what was there.
void WriteFile(const QString& path, const char* bytes, size_t size);
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    WriteFile(path, bytes.constData(), static_cast<size_t>(bytes.size()));
}
QByteArray ReadFile(const QString& path);

// Reports a property that does not hold and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const char* condition);

}  // namespace quenlyte::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::quenlyte::fuzz::Fail(__FILE__, __LINE__, #condition))
