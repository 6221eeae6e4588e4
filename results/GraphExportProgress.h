#pragma once
// The progress window of a graph export: opened on construction with a text, closed on
// destruction, whatever way the export ends.
#include <memory>

class GraphExportProgress {
public:
    explicit GraphExportProgress(const char* text);
    ~GraphExportProgress();
    GraphExportProgress(const GraphExportProgress&) = delete;
    GraphExportProgress& operator=(const GraphExportProgress&) = delete;

    void SetText(const char* text);
    void SetPercent(int percent);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
