#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace quenlyte {

// The SoX program and the two libraries it loads, carried inside the program as resources
// of type "CUSTOM" (":/CUSTOM/101" to ":/CUSTOM/103"), filled from the installed SoX when
// the program is built. A run writes them into its working folder and deletes them at its end.
struct CarriedFile {
    int resourceId;
    const char* fileName;  // the name written into the working folder
    bool isProgram;        // the file the run starts
};

// In the order of writing and deleting: the program, then its two libraries.
#ifdef Q_OS_WIN
inline constexpr std::array<CarriedFile, 3> kCarriedFiles{
    {{101, "sox.exe", true}, {102, "pthreadgc2.dll", false}, {103, "zlib1.dll", false}}};
#else
inline constexpr std::array<CarriedFile, 3> kCarriedFiles{
    {{101, "sox", true}, {102, "libsox.so.3", false}, {103, "libz.so.1", false}}};
#endif

// The bytes of resource id of type "CUSTOM". Throws PlatformError 326 when there is none.
QByteArray LoadCustomResource(int id);

// Writes the bytes into a new file at path unless something of that name exists already;
// an existing file is never overwritten or appended to. Pumps window events first.
// Throws PlatformError when the file cannot be written.
void SaveBytesToFile(const QByteArray& bytes, const QString& path);

}  // namespace quenlyte
