/*
 * Defines the export progress members with empty bodies; text and percent arguments are ignored.
 */
#include "results/GraphExportProgress.h"

struct GraphExportProgress::Impl {};

GraphExportProgress::GraphExportProgress(const char* /*text*/) {}
GraphExportProgress::~GraphExportProgress() = default;
void GraphExportProgress::SetText(const char* /*text*/) {}
void GraphExportProgress::SetPercent(int /*percent*/) {}
