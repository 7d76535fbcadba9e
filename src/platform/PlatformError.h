#pragma once

#include <QString>
#include <stdexcept>

namespace quenlyte {

// The one exception type that platform operations throw: an error number in the
// classic run-time numbering (53 file not found, 70 permission denied, ...) and a
// description for the user. Error traps turn it into the "Application Error" report.
class PlatformError : public std::runtime_error {
public:
    PlatformError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), mNumber(number), mDescription(description) {}

    int Number() const { return mNumber; }
    const QString& Description() const { return mDescription; }

private:
    int mNumber;
    QString mDescription;
};

// Error numbers used across the program.
namespace errors {
constexpr int kInvalidCall = 5;
constexpr int kFileNotFound = 53;
constexpr int kFileAlreadyExists = 58;
constexpr int kDiskFull = 61;
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;
constexpr int kDialogBufferTooSmall = 20476;
}  // namespace errors

// Maps a C errno value to a PlatformError with the path named in the description.
PlatformError ErrorFromErrno(int err, const QString& path);

}  // namespace quenlyte
