#pragma once

#include <QString>

namespace quenlyte {

class Environment;
class FileListModel;
struct Services;

// The key of the sample record's scrambler.
extern const QString kScrambleKey;  // "quillmar"

// The question asked after loading the sample files.
extern const QString kOpenSamplesQuestion;

// The message shown instead when no recorded sample file is there to load.
extern const QString kNoSamplesMessage;  // "No example files were found."

// The Samples folder beside the program, without a trailing separator.
QString SamplesFolder(const Environment& environment);

// Records which files the Samples folder holds now: their full paths joined with "|",
// scrambled, saved under Snapshot. Empty when the folder is missing or holds no file.
void TakeSampleSnapshot(Services& services);

// True when the start-up should take the sample record: it is empty, or it names a file
// outside this program's Samples folder (it was taken by another copy of the program, such
// as the build tree before an install), so this program's own examples are recorded.
bool SampleRecordWanted(Services& services);

// Appends the recorded sample files that lie in this program's Samples folder, still exist
// and are not listed yet, then asks whether to open the Samples folder, and opens it through
// the shell on Yes. When no such file exists it only says so (kNoSamplesMessage, OK).
void LoadSampleFiles(Services& services, FileListModel& list);

// "Load Sample/Example Files": LoadSampleFiles under the button's error trap.
void LoadSampleFilesClick(Services& services, FileListModel& list);

// The two-way scrambler. Each character code from 1 to 255 is shifted by the code of the
// key character at the same position (the key repeats), wrapping within 1..255, so the
// result holds no NUL and has the input's length. Characters above 255 are passed through
// unchanged (they still use up a key position), so every text comes back whole.
QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& text, const QString& key);

}  // namespace quenlyte
