// Event codes of the application's event expressions and the long names the
// event editors show; the page-wide diagram scan of the editors; the path of an
// audio file of the simulated storage.
#pragma once

// The long name of a code ("t2" -> "timer2"), or the code itself.
const char* EventCodeToName(const char* code);
// The code of the long name at the cursor when it stands there as a whole word
// (the cursor moves behind it), else null.
const char* EventNameToCode(const char** cursor);
// Copies an event expression with every long name replaced by its code; text
// inside double quotes and longer words stay as they are. Bounded by size.
void ShortenEventNames(const char* text, char* output, int size);

// Lets the diagram module read the "\dia" lines of every used page once, as the
// editors need it when a diagram line is inserted or edited. Nothing is drawn and
// nothing with an outside effect is evaluated; the working page, the diagram
// record and the flags are as they were afterwards.
void ScanAllPagesForDiagrams();

// The audio-files folder of the settings and the file name, joined with "/".
// Names with ".." or an absolute path are refused: the output is then empty.
// Returns the length.
int JoinAudioFilePath(const char* name, char* output, int size);
