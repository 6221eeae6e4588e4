#pragma once
// The progress window of a graph export, owned by the plot's window: opened on construction
// with a text, closed on destruction, whatever way the export ends. Without an owner window
// (an export with no window at all) nothing is shown.
#include "core/Transform.h"

class GraphExportProgress {
public:
    GraphExportProgress(CWnd* owner, const char* text)
    {
        transform_.Begin(owner);
        transform_.SetText(text);
    }
    ~GraphExportProgress() { transform_.End(); }
    GraphExportProgress(const GraphExportProgress&) = delete;
    GraphExportProgress& operator=(const GraphExportProgress&) = delete;

    void SetText(const char* text) { transform_.SetText(text); }
    void SetPercent(int percent) { transform_.SetPercent(percent); }
    // Closes the window now (before a message about the export, which must not stand behind a
    // progress window with a live Cancel).
    void Close() { transform_.End(); }

private:
    CTransform transform_;
};
