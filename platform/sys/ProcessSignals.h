#pragma once
// Signal dispositions the program sets once at start-up, before any file is written.

// A write past the file-size limit (RLIMIT_FSIZE) would end the process with SIGXFSZ, taking
// every unsaved result with it and leaving a temporary file behind. Ignored, the write fails
// with EFBIG instead, and the writer reports it and removes its temporary file as for any other
// write error.
void IgnoreFileSizeSignal();
