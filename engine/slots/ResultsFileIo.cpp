/*
 * Shows file warnings and opens input files, reporting a failed open here so that callers only
 * test the returned descriptor.
 */
#include "engine/slots/ResultsFileIo.h"

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"

void WarnAboutFile(int entry)
{
    g_options.ReportError(Text(entry), Text(302), MB_ICONWARNING);
}

void WarnAboutFile(const std::string& text)
{
    g_options.ReportError(text.c_str(), Text(302), MB_ICONWARNING);
}

UniqueFd OpenInputFile(const char* path, ResultArray& results, std::uint64_t& fileSize, int entry)
{
    // Emptied before the open, so a failed open leaves no earlier results behind.
    for (auto& result : results)
        result.reset();
    fileSize = 0;
    OpenFailure failure = OpenFailure::kCannotOpen;
    UniqueFd fd = OpenRegularFileForReading(path, fileSize, failure);
    if (!fd.valid())
        WarnAboutFile(failure == OpenFailure::kNotRegularFile ? kNotRegularFileEntry : entry);
    return fd;
}
