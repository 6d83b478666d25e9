// The close-time save: the whole text, as UTF-8, to a new file in ExeDir.
#pragma once
#include <windows.h>

// The failure box's text and caption.
extern const WCHAR SaveFailedText[];
extern const WCHAR SaveFailedCaption[];

// Writes the text of EditWindow to a new file named by BuildSaveName, and
// shows the failure box when that cannot be done. An empty text writes
// nothing.
void SaveOnClose();

// --- Plain-data core ---

// Encodes unitCount UTF-16 units as UTF-8 into a new zero-filled block
// from the global heap and stores its size in byteCount; an unpaired
// surrogate becomes U+FFFD. Null when the units cannot be encoded or
// there is no memory. The caller frees it.
char* EncodeUtf8(const WCHAR* units, int unitCount, int* byteCount);
